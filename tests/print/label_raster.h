// What a LabelWriter receives, decoded into a bitmap, and the lines of text found in it.
#pragma once

#include "print_test_util.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

namespace tessary::print::testing {

// A run of ESC bytes, then commands (ESC and a letter with its fixed arguments) and raster
// lines: 0x16 and the bytes of a line, or 0x17 and runs (bit 7 the colour, bits 0-6 the length
// less one). ESC B sets the bytes skipped at the left, ESC D the bytes of a line, ESC f 1 n
// skips n blank lines.
struct LabelRaster
{
    int labelLength = -1;
    std::vector<std::vector<bool>> rows;  // along the label; true is ink
    QString error;

    int width() const
    {
        std::size_t w = 0;
        for (const auto &row : rows) {
            w = std::max(w, row.size());
        }
        return static_cast<int>(w);
    }
};

inline LabelRaster decodeRaster(const QByteArray &data)
{
    LabelRaster raster;
    auto byteAt = [&](qsizetype i) {
        return i < data.size() ? static_cast<unsigned char>(data[i]) : 0;
    };
    qsizetype i = 0;
    while (byteAt(i) == 0x1b && byteAt(i + 1) == 0x1b) {
        ++i;
    }
    int tab = 0;
    int bytesPerLine = 0;
    while (i < data.size()) {
        const unsigned char b = byteAt(i);
        if (b == 0x1b) {
            const char command = static_cast<char>(byteAt(i + 1));
            switch (command) {
                case 'B':
                    tab = byteAt(i + 2);
                    i += 3;
                    break;
                case 'D':
                    bytesPerLine = byteAt(i + 2);
                    i += 3;
                    break;
                case 'L':
                    raster.labelLength = byteAt(i + 2) * 256 + byteAt(i + 3);
                    i += 4;
                    break;
                case 'Q':
                    i += 4;
                    break;
                case 'f':  // ESC f 1 n: n blank lines
                    raster.rows.insert(raster.rows.end(), byteAt(i + 3), std::vector<bool>());
                    i += 4;
                    break;
                case 'h':
                case 'e':
                case 'G':
                case 'E':
                case '*':
                case 'A':
                case '@':
                    i += 2;
                    break;
                default:
                    raster.error = QStringLiteral("unknown command ESC %1 at %2")
                                       .arg(QLatin1Char(command))
                                       .arg(i);
                    return raster;
            }
        } else if (b == 0x16 || b == 0x17) {
            std::vector<bool> row(static_cast<std::size_t>(tab) * 8, false);
            const std::size_t end = row.size() + static_cast<std::size_t>(bytesPerLine) * 8;
            ++i;
            if (b == 0x16) {
                for (int k = 0; k < bytesPerLine; ++k, ++i) {
                    for (int bit = 7; bit >= 0; --bit) {
                        row.push_back((byteAt(i) >> bit) & 1);
                    }
                }
            } else {
                while (row.size() < end && i < data.size()) {
                    const unsigned char run = byteAt(i++);
                    row.insert(row.end(), (run & 0x7f) + 1u, (run & 0x80) != 0);
                }
            }
            if (row.size() != end) {
                raster.error = QStringLiteral("a raster line overruns at %1").arg(i);
                return raster;
            }
            raster.rows.push_back(std::move(row));
        } else {
            raster.error = QStringLiteral("unexpected byte %1 at %2").arg(b, 2, 16).arg(i);
            return raster;
        }
    }
    return raster;
}

struct Extent
{
    int first = INT_MAX;
    int last = -1;

    int size() const { return last - first + 1; }
};

// One line of text as printed: the columns across the label it covers, the rows along it.
struct Band
{
    Extent across;
    Extent along;
};

// The text lines of a label: runs of columns with ink, separated by blank columns; the band
// nearest the label's top edge (the highest columns) first.
inline std::vector<Band> textBands(const LabelRaster &raster)
{
    const int width = raster.width();
    std::vector<bool> inkInColumn(static_cast<std::size_t>(width), false);
    for (const auto &row : raster.rows) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            inkInColumn[x] = inkInColumn[x] || row[x];
        }
    }
    std::vector<Band> bands;
    for (int x = width - 1; x >= 0; --x) {
        if (!inkInColumn[static_cast<std::size_t>(x)]) {
            continue;
        }
        if (bands.empty() || bands.back().across.first != x + 1) {
            bands.emplace_back();
            bands.back().across.last = x;
        }
        bands.back().across.first = x;
    }
    for (Band &band : bands) {
        for (int y = 0; y < static_cast<int>(raster.rows.size()); ++y) {
            const auto &row = raster.rows[static_cast<std::size_t>(y)];
            for (int x = band.across.first; x <= band.across.last && x < int(row.size()); ++x) {
                if (row[static_cast<std::size_t>(x)]) {
                    band.along.first = std::min(band.along.first, y);
                    band.along.last = std::max(band.along.last, y);
                }
            }
        }
    }
    return bands;
}

inline void saveRasterPicture(const LabelRaster &raster, const QString &name)
{
    const QString path = screenshotPath(name.toUtf8().constData());
    if (path.isEmpty()) {
        return;
    }
    // What the driver sent (the imageable area) turned so that the label reads from left to
    // right, as a person holds it, with a grey frame around it.
    const int length = static_cast<int>(raster.rows.size());
    const int width = raster.width();
    QImage image(length + 2, width + 2, QImage::Format_RGB32);
    image.fill(qRgb(160, 160, 160));
    for (int y = 0; y < length; ++y) {
        const auto &row = raster.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const bool ink = x < static_cast<int>(row.size()) && row[static_cast<std::size_t>(x)];
            image.setPixel(1 + y, width - x, ink ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    image.save(path);
}

}  // namespace tessary::print::testing
