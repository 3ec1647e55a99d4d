/*
 * Decoding tries the whole text as UTF-8 before falling back to Latin-1.
 */
#include "app/DisplayText.h"

#include <QStringDecoder>

namespace quorvane {

QString DisplayText(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Stateless, so a sequence cut off at the end counts as an error.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(view);
}

std::string TypedBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace quorvane
