#include "app/DesignLayout.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Scales are tried in steps this fine; a step is under one pixel on a window of 600 pixels.
constexpr double kScaleStep = 1.0 / 1024;

// A line edit scrolls its text; it needs its height and room for one character.
QSize LineEditNeeds(const QLineEdit& edit) { return {edit.minimumSizeHint().width(), edit.sizeHint().height()}; }

bool Fits(const TDesignedControl& c, double scale) {
    const QSize needed = NeededSize(*c.control);
    const QRect room = Scaled(c.room, scale);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

}  // namespace

QSize NeededSize(const QWidget& control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return LineEditNeeds(*edit);
    return control.sizeHint();
}

QRect Scaled(const QRect& rect, double scale) {
    const int left = int(std::lround(rect.left() * scale));
    const int top = int(std::lround(rect.top() * scale));
    const int right = int(std::lround((rect.left() + rect.width()) * scale));
    const int bottom = int(std::lround((rect.top() + rect.height()) * scale));
    return {left, top, right - left, bottom - top};
}

double FittingScale(std::span<const TDesignedControl> controls) {
    double scale = 1;
    for (const TDesignedControl& c : controls) {
        const QSize needed = NeededSize(*c.control);
        if (needed.isValid())
            scale = std::max({scale, double(needed.width()) / c.room.width(), double(needed.height()) / c.room.height()});
    }
    // Rounding the room to whole pixels may take one away.
    for (const TDesignedControl& c : controls)
        while (NeededSize(*c.control).isValid() && !Fits(c, scale)) scale += kScaleStep;
    return scale;
}

void PlaceScaled(std::span<const TDesignedControl> controls, double scale) {
    for (const TDesignedControl& c : controls) {
        QRect place = Scaled(c.design, scale);
        const QRect room = Scaled(c.room, scale);
        const QSize needed = NeededSize(*c.control);
        if (needed.width() > place.width()) place.setWidth(std::min(needed.width(), room.right() + 1 - place.left()));
        if (needed.height() > place.height()) {
            const int top = std::clamp(place.center().y() - needed.height() / 2, room.top(), room.bottom() + 1 - needed.height());
            place.setTop(top);
            place.setHeight(needed.height());
        }
        c.control->setGeometry(place);
    }
}

}  // namespace kestrune
