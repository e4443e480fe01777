// The plain margin of an icon: an icon drawn with parts that show what lies behind it (the
// corpus's Tango icons, composed over white) begins and ends most of its rows with pixels of
// that one colour, the one most of its pixels have. The refinement, which follows how rows
// match one row on, may start such a region a few pixels off its rows (a busy icon's rows
// match little better a few pixels off) and leave out its top or foot rows when those are
// busy across (the rings of a notepad's binding); the margin shows where its rows begin and
// which rows beside it are its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length), when it is shaped as an icon (small_pictures.h) and a tenth
// of its pixels or more are of one colour other than black: moved by up to half a row, and
// with the rows just before and after it that begin and end with that colour taken in (16 at
// most each way), to where the most of its rows do so, when three in four or more then do
// and its first or last row is mostly of that colour; or, when fewer do, cut back to the
// longest run of its rows that do (across gaps of two rows), 16 rows at least, when its other
// rows hold no pixel of that colour: the data it ran on over; its rows at either end that
// neither begin and end with it nor hold a pixel of it left out. As it is otherwise.
ScanRegion with_icon_margins(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Whether the region has such margins: with_icon_margins moves or grows it, or would leave it
// as it is because it lies on them already.
bool has_icon_margins(const uint8_t *bytes, size_t length, const ScanRegion &region);
