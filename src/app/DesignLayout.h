// A window drawn at fixed pixel positions for one font size, placed again for the font it really
// gets. The whole design is scaled by one factor, the smallest (at least 1) at which every
// control's size hint fits the room it may take, so the window keeps its proportions and grows
// with its texts (a larger font size, a higher font DPI) instead of cutting them. At the font the
// design was made for, every control stays where the design puts it.
#pragma once

#include <QRect>
#include <QSize>
#include <span>

class QWidget;

namespace kestrune {

struct TDesignedControl {
    QWidget* control;
    QRect design;  // where the window description puts it
    QRect room;    // the most it may take around the design without touching a neighbour
};

// The size a control needs for its text: its size hint; for a line edit, whose width hint is a
// preference of about 17 characters and whose text scrolls, the hint's height and its minimum width.
QSize NeededSize(const QWidget& control);

// The smallest scale, at least 1, at which each control's needed size fits its scaled room.
double FittingScale(std::span<const TDesignedControl> controls);

QRect Scaled(const QRect& rect, double scale);

// Each control at its scaled design, grown to its needed size inside its scaled room: rightwards,
// and vertically about its centre.
void PlaceScaled(std::span<const TDesignedControl> controls, double scale);

}  // namespace kestrune
