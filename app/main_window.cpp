#include "app/main_window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>
#include <QUrl>
#include <utility>

#include "app/page_selector.h"
#include "app/paint_pacer.h"
#include "app/qt_text.h"
#include "app/report_view.h"
#include "app/window_layout.h"
#include "catalogue/download_reasons.h"
#include "text/gbk_literal.h"
#include "text/process_events.h"
#include "workflows/handler_steps.h"
#include "workflows/list_layout.h"

namespace orvendel {
namespace {

// Names the widget as its control and places it inside its parent.
template <typename Widget>
Widget* place(Widget* widget, const Text& name, int x, int y, int width, int height) {
  widget->setObjectName(to_qstring(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

// Runs a workflow on its worker. Whatever it throws (std::bad_alloc, say)
// ends that worker only, at the step where it was thrown; the window and the
// other workers go on.
template <typename Routine>
void run_guarded(const Routine& routine) noexcept {
  try {
    routine();
  } catch (...) {
  }
}

}  // namespace

MainWindow::MainWindow(Text site_base, Text working_directory, Workers workers)
    : 分组框1(place(new QGroupBox(to_qstring("查询"_gbk), this), "分组框1"_gbk, 8, 8, 280, 320)),
      编辑框1(place(new QLineEdit(分组框1), "编辑框1"_gbk, 8, 16, 200, 32)),
      按钮1(place(new QPushButton(to_qstring("查询"_gbk), 分组框1), "按钮1"_gbk, 216, 16, 53, 30)),
      超级列表框1(place(new ReportView(分组框1), "超级列表框1"_gbk, 8, 56, 264, 256)),
      分组框2(place(new QGroupBox(to_qstring("下载"_gbk), this), "分组框2"_gbk, 288, 8, 368, 320)),
      组合框1(place(new PageSelector(分组框2), "组合框1"_gbk, 16, 24, 120, 21)),
      单选框1(place(new QRadioButton(to_qstring("高音质"_gbk), 分组框2), "单选框1"_gbk, 144, 22, 80,
                    24)),
      单选框2(place(new QRadioButton(to_qstring("普通音质"_gbk), 分组框2), "单选框2"_gbk, 216, 22,
                    80, 24)),
      按钮2(place(new QPushButton(to_qstring("下载"_gbk), 分组框2), "按钮2"_gbk, 304, 16, 53, 30)),
      超级列表框2(place(new ReportView(分组框2), "超级列表框2"_gbk, 8, 56, 352, 256)),
      // In the order of Control's enumerators.
      controls_({分组框1, 编辑框1, 按钮1, 超级列表框1, 分组框2, 组合框1, 单选框1, 单选框2, 按钮2,
                 超级列表框2}),
      bench_{controls_, state_, std::move(site_base), std::move(working_directory)},
      workers_(std::move(workers)) {
  setObjectName(to_qstring("MainWindow"));
  setWindowTitle(to_qstring("Orvendel-不能下载收费专辑 v1.0"_gbk));
  lay_out();
  resize(minimumSize());
  move(50, 50);
  // The two radio buttons are one group: checking one unchecks the other.
  // The group is kept here rather than by Qt's own exclusive groups, whose
  // Tab key passes over the unchecked button.
  for (QRadioButton* radio : {单选框1, 单选框2}) {
    radio->setAutoExclusive(false);
    connect(radio, &QAbstractButton::toggled, this, [this, radio](bool checked) {
      QRadioButton* other = radio == 单选框1 ? 单选框2 : 单选框1;
      if (checked) {
        other->setChecked(false);
      } else if (!other->isChecked()) {
        radio->setChecked(true);  // a click on the checked button leaves it checked
      }
    });
  }
  单选框1->setChecked(true);

  connect(按钮1, &QPushButton::clicked, this, [this] { query_clicked(); });
  // Enter in the keyword box is a click on 查询.
  connect(编辑框1, &QLineEdit::returnPressed, this, [this] { query_clicked(); });
  超级列表框1->set_click_handler([this] { album_clicked(); });
  组合框1->set_choice_handler([this] { page_chosen(); });
  connect(按钮2, &QPushButton::clicked, this, [this] { download_clicked(); });
  // What was saved, and the choices of a run, from the track list.
  超级列表框2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(超级列表框2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { track_menu(pos); });
  connect(超级列表框2, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { track_double_clicked(row); });

  add_columns();
  set_up_keyboard();

  // Rows may arrive by the thousand: the window paints them at most once a frame.
  new PaintPacer(this);

  // Long text work on this thread lets the window's events run, but never in
  // the middle of one step of the window.
  set_process_events_hook([this] {
    if (!controls_.in_step()) QCoreApplication::processEvents();
  });
}

MainWindow::~MainWindow() { set_process_events_hook({}); }

void MainWindow::lay_out() {
  const auto button_need = [](QPushButton* button) {
    const QStyle* style = button->style();
    const int frame = style->pixelMetric(QStyle::PM_ButtonMargin) +
                      style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    return QSize(button->fontMetrics().horizontalAdvance(button->text()) + 2 * frame,
                 button->sizeHint().height());
  };
  // The selector's widest entry, and room for its arrow and frame.
  const int arrow = 组合框1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
  const ControlNeeds needs{
      .keyword = 编辑框1->sizeHint(),
      .query = button_need(按钮1),
      .selector =
          QSize(组合框1->fontMetrics().horizontalAdvance(to_qstring("第10000页"_gbk)) + arrow,
                组合框1->fontMetrics().height() + 6),
      .high = 单选框1->sizeHint(),
      .normal = 单选框2->sizeHint(),
      .download = button_need(按钮2),
      .title_height = 分组框1->fontMetrics().height() + 2,
  };
  const WindowGeometry g = lay_out_window(size(), needs);
  setMinimumSize(g.minimum);
  分组框1->setGeometry(g.search_box);
  编辑框1->setGeometry(g.keyword);
  按钮1->setGeometry(g.query);
  超级列表框1->setGeometry(g.albums);
  分组框2->setGeometry(g.download_box);
  组合框1->setGeometry(g.selector);
  单选框1->setGeometry(g.high);
  单选框2->setGeometry(g.normal);
  按钮2->setGeometry(g.download);
  超级列表框2->setGeometry(g.tracks);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Other fonts need other room.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    lay_out();
    resize(size().expandedTo(minimumSize()));
  }
}

void MainWindow::set_up_keyboard() {
  // Tab goes through the controls in reading order.
  QWidget* const order[] = {编辑框1, 按钮1,   超级列表框1, 组合框1,
                            单选框1, 单选框2, 按钮2,       超级列表框2};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  for (QWidget* control : order) control->setFocusPolicy(Qt::StrongFocus);
  // Alt+Q and Alt+D press the buttons; their captions stay without a mark.
  const auto shortcut = [this](QKeyCombination keys, QPushButton* button) {
    auto* press = new QShortcut(QKeySequence(keys), this);
    press->setContext(Qt::WindowShortcut);
    connect(press, &QShortcut::activated, button, [button] { button->click(); });
  };
  shortcut(Qt::ALT | Qt::Key_Q, 按钮1);
  shortcut(Qt::ALT | Qt::Key_D, 按钮2);
  // What a screen reader names each control by: its caption or label, a
  // list its box's caption.
  const std::pair<QWidget*, const char*> names[] = {
      {分组框1, "查询"_gbk},     {编辑框1, "查询关键词"_gbk}, {按钮1, "查询"_gbk},
      {超级列表框1, "查询"_gbk}, {分组框2, "下载"_gbk},       {组合框1, "专辑页"_gbk},
      {单选框1, "高音质"_gbk},   {单选框2, "普通音质"_gbk},   {按钮2, "下载"_gbk},
      {超级列表框2, "下载"_gbk},
  };
  for (const auto& [control, name] : names) control->setAccessibleName(to_qstring(name));
}

void MainWindow::add_columns() {
  for (const ListColumn& c : kListColumns) {
    controls_.table_add_column(c.list, c.title, c.width);
    if (c.holds_names) {
      ReportView* view = c.list == kAlbumList ? 超级列表框1 : 超级列表框2;
      view->set_column_grows(view->columnCount() - 1);
    }
  }
}

void MainWindow::query_clicked() {
  const Job job = begin_search(bench_);
  workers_.start([bench = bench_, search = workers_.search, job] {
    run_guarded([&] { search(bench, job); });
  });
}

void MainWindow::album_clicked() {
  const Job job = begin_album_listing(bench_);
  workers_.start([bench = bench_, listing = workers_.listing, job] {
    run_guarded([&] { listing(bench, job); });
  });
}

void MainWindow::page_chosen() {
  const Job job = begin_page_listing(bench_);
  workers_.start([bench = bench_, listing = workers_.listing, job] {
    run_guarded([&] { listing(bench, job); });
  });
}

void MainWindow::download_clicked() { start_download({}); }

void MainWindow::start_download(const DownloadChoice& choice) {
  // One download at a time: a press while one runs starts nothing, and says
  // so where the user looks.
  if (state_.download_running.exchange(true, std::memory_order_relaxed)) {
    QToolTip::showText(按钮2->mapToGlobal(按钮2->rect().bottomLeft()),
                       to_qstring("正在下载：本次下载结束后才能再下载"_gbk), 按钮2);
    return;
  }
  const bool started = workers_.start([bench = bench_, download = workers_.download, choice] {
    run_guarded([&] { download(bench, choice); });
    bench.state.download_running.store(false, std::memory_order_relaxed);
  });
  if (!started) state_.download_running.store(false, std::memory_order_relaxed);
}

QString MainWindow::file_of_row(int row) const {
  const std::optional<ListedTrack> listed = state_.listed_tracks.row(row);
  return listed && !listed->file.empty() ? to_qstring(listed->file) : QString();
}

QString MainWindow::album_folder_of_rows() const {
  for (int row = 0; row < 超级列表框2->rowCount(); ++row) {
    const QString file = file_of_row(row);
    if (!file.isEmpty()) return QFileInfo(file).absolutePath();
  }
  return {};
}

void MainWindow::track_double_clicked(int row) {
  const QString file = file_of_row(row);
  if (!file.isEmpty() &&
      status_has_file(to_text(超级列表框2->item(row, kTrackStatusColumn)
                                  ? 超级列表框2->item(row, kTrackStatusColumn)->text()
                                  : QString()))) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  }
}

void MainWindow::track_menu(const QPoint& pos) {
  const QModelIndex index = 超级列表框2->indexAt(pos);
  const int row = index.isValid() ? index.row() : -1;
  const QString file = row >= 0 ? file_of_row(row) : QString();
  const QString folder = file.isEmpty() ? album_folder_of_rows() : QFileInfo(file).absolutePath();
  const bool running = state_.download_running.load(std::memory_order_relaxed);

  QMenu menu(this);
  QAction* play = menu.addAction(to_qstring("播放"_gbk));
  play->setEnabled(!file.isEmpty());
  connect(play, &QAction::triggered, this,
          [file] { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); });
  QAction* open_folder = menu.addAction(to_qstring("打开所在文件夹"_gbk));
  open_folder->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
  connect(open_folder, &QAction::triggered, this,
          [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
  menu.addSeparator();
  QAction* one = menu.addAction(to_qstring("下载此曲目"_gbk));
  one->setEnabled(row >= 0 && !running);
  connect(one, &QAction::triggered, this, [this, row] { start_download({.row = row}); });
  QAction* stop = menu.addAction(to_qstring("停止下载"_gbk));
  stop->setEnabled(running);
  connect(stop, &QAction::triggered, this, [this] { state_.download_stop.request(); });
  menu.addSeparator();
  // Unchecked at every start; a run reads it as it begins.
  QAction* numbered = menu.addAction(to_qstring("文件名加序号"_gbk));
  numbered->setCheckable(true);
  numbered->setChecked(state_.numbered_names.load(std::memory_order_relaxed));
  connect(numbered, &QAction::toggled, this,
          [this](bool on) { state_.numbered_names.store(on, std::memory_order_relaxed); });
  menu.exec(超级列表框2->viewport()->mapToGlobal(pos));
}

}  // namespace orvendel
