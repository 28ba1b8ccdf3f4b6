// Saving a drawing (the dispersion plot, the group chart) as a PNG image or
// an SVG file. Drawing happens on the calling thread; GUI thread only, as
// the drawings use the window's fonts.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <string>

#include "frontend/commands.h"

class QPainter;

namespace quorvel {

// The Save dialog's filters for a drawing; PNG is chosen first.
inline const QString kPictureFilters = QStringLiteral("PNG image (*.png);;SVG image (*.svg)");

enum class PictureKind { dispersion_plot, group_chart };

// Draws paint at size into path (SVG when path ends in ".svg" in any case,
// PNG otherwise) and returns the box to show: "Plot saved to {path}" or
// "Failed to save plot: {reason}" ("Chart ..." for the group chart). On
// failure the file at path stays as it was.
UserMessage save_picture(const std::string& path, QSize size, PictureKind kind,
                         const std::function<void(QPainter&)>& paint);

}  // namespace quorvel
