// Saving a drawing (the dispersion plot, the group chart) as a PNG image or
// an SVG file. Drawing happens on the calling thread; GUI thread only, as
// the drawings use the window's fonts.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/base/failure.h"

class QPainter;

namespace quorvel {

// The Save dialog's filters for a drawing; PNG is chosen first.
inline const QString kPictureFilters = QStringLiteral("PNG image (*.png);;SVG image (*.svg)");

// Draws paint at size into path (SVG when path ends in ".svg" in any case,
// PNG otherwise), or leaves the file at path as it was and says why not.
std::optional<Failure> save_picture(const std::string& path, QSize size, const std::function<void(QPainter&)>& paint);

}  // namespace quorvel
