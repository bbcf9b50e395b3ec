#pragma once
// Where the window's controls stand for a given size of its client area and
// the room their texts need. At the fonts the form was drawn for, and at its
// starting size of 664 x 336, every control stands exactly where the form
// puts it; a larger window gives its extra room to the two group boxes (the
// albums on the left, the tracks on the right, in the form's proportion of
// 280 to 368) and their lists, while the controls above the lists keep
// their places; larger fonts widen and move the controls whose text would
// otherwise be cut, and the window's smallest size grows to hold them.

#include <QRect>
#include <QSize>

namespace orvendel {

// The room each control's content needs at the fonts in use: its text, its
// frame and, for a radio button or the selector, its indicator or arrow.
// A need below the form's size for that control changes nothing.
struct ControlNeeds {
  QSize keyword;         // 编辑框1: only its height counts, its width is the form's
  QSize query;           // 按钮1
  QSize selector;        // 组合框1, with room for "第10000页"
  QSize high;            // 单选框1
  QSize normal;          // 单选框2
  QSize download;        // 按钮2
  int title_height = 0;  // a group box's caption
};

struct WindowGeometry {
  // The group boxes, in the client area.
  QRect search_box, download_box;
  // The controls, each in its group box.
  QRect keyword, query, albums;
  QRect selector, high, normal, download, tracks;
  // The smallest client area that holds every control uncut; the form's
  // 664 x 336 at its fonts.
  QSize minimum;
};

// The geometry for a client area of client (a size below the minimum counts
// as the minimum). With needs that fit the form: client 664 x 336 gives the
// form's geometry (分组框1 at 8,8 280 x 320, 超级列表框1 at 8,56 264 x 256,
// 分组框2 at 288,8 368 x 320, ...); 1064 x 736 gives the boxes 280 + 173 and
// 368 + 227 wide and 720 high, their lists 400 px wider and taller in all.
WindowGeometry lay_out_window(QSize client, const ControlNeeds& needs);

}  // namespace orvendel
