/*
 * Draws into memory through the caller's paint, as SVG or PNG by the ending of the path, and only
 * then saves the bytes through SaveFile, so a drawing that yields none fails before
 * SaveFile::create is reached.
 */
#include "ui/picture_export.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "core/io/save_file.h"

namespace quorvel {

namespace {

bool names_svg(const std::string& path) {
  return QString::fromStdString(path).endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

QByteArray svg_bytes(QSize size, const std::function<void(QPainter&)>& paint) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  {
    // The painter has to end before the buffer is read, as the generator writes its document out
    // then.
    QPainter painter(&generator);
    paint(painter);
  }
  return buffer.data();
}

QByteArray png_bytes(QSize size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so parts that paint leaves out would show noise.
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paint(painter);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

std::optional<Failure> write_bytes(const std::string& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return Failure{"the drawing could not be encoded"};
  Result<SaveFile> file = SaveFile::create(path);
  if (!file) return Failure{file.failure()};
  if (auto failure = file.value().write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    return failure;
  }
  // An early return above skips this, so part of a drawing is not committed.
  return file.value().commit();
}

}  // namespace

std::optional<Failure> save_picture(const std::string& path, QSize size, const std::function<void(QPainter&)>& paint) {
  return write_bytes(path, names_svg(path) ? svg_bytes(size, paint) : png_bytes(size, paint));
}

}  // namespace quorvel
