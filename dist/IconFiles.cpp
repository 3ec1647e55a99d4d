// Writes the program's icon, the window's own 32 x 32 image (app/MainIcon.xpm), as the files a
// desktop's icon theme takes: a PNG of the same size and an SVG that draws the same pixels as
// squares, so it scales without blurring.
//
//   quorvane-icon-files ICON.png ICON.svg
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/MainIcon.xpm"

namespace {

std::string Svg(const QImage& image) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image.width()) +
         "\" height=\"" + std::to_string(image.height()) + "\" viewBox=\"0 0 " +
         std::to_string(image.width()) + " " + std::to_string(image.height()) +
         "\" shape-rendering=\"crispEdges\">\n";
  // One rectangle for each run of equal pixels in a row; transparent pixels are left out.
  for (int y = 0; y < image.height(); ++y) {
    int x = 0;
    while (x < image.width()) {
      const QRgb pixel = image.pixel(x, y);
      int end = x + 1;
      while (end < image.width() && image.pixel(end, y) == pixel) ++end;
      if (qAlpha(pixel) != 0) {
        svg += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(end - x) + "\" height=\"1\" fill=\"" +
               QColor(pixel).name().toStdString() + "\"/>\n";
      }
      x = end;
    }
  }
  return svg + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quorvane-icon-files ICON.png ICON.svg\n", stderr);
    return 2;
  }
  const QImage image = QImage(kMainIcon).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) {
    std::fputs("quorvane-icon-files: the icon image does not load\n", stderr);
    return 1;
  }
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "quorvane-icon-files: cannot write %s\n", argv[1]);
    return 1;
  }
  std::ofstream svg(argv[2], std::ios::binary | std::ios::trunc);
  svg << Svg(image);
  svg.close();
  if (!svg) {
    std::fprintf(stderr, "quorvane-icon-files: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
