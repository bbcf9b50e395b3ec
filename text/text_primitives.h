#pragma once
// The text, number, byte and list primitives everything else is written in,
// one family a header; this header gathers them all.
//
// Rules shared by every operation here:
// - Positions are 1-based byte positions; -1 means "not found".
// - Walking operations step by character: a byte of 0x80 or above takes the
//   byte after it along (a two-byte GBK character, whatever that second byte
//   is), so a match never starts on a second byte. A walk starts wherever its
//   start position puts it and never resynchronises backwards. A lead byte
//   that is the last byte of a text is still a match position, then the walk
//   ends; trim_both_ends, remove_all_spaces and replace_text leave such a lone
//   final byte out of their result, the others keep it.
// - Case folding touches only the ASCII letters A-Z (on every byte, second
//   bytes included); full-width letters are never folded.
// - Spaces are the byte 0x20 and the full-width space A1 A1; tabs and line
//   breaks are never spaces.
// - Every operation returns a new value and leaves its arguments unchanged,
//   except the list operations, which change the list they are given.

#include "text/byte_buffers.h"     // ByteBuffer operations, cutting at a NUL
#include "text/character_walk.h"   // the double-byte rule
#include "text/spaces_and_case.h"  // trim_both_ends, remove_all_spaces, to_lower
#include "text/text_cutting.h"     // lengths, cuts, joining, comparing
#include "text/text_lists.h"       // TextList operations
#include "text/text_numbers.h"     // numbers to and from texts
#include "text/text_search.h"      // find, find in reverse, replace, split
#include "text/text_types.h"
