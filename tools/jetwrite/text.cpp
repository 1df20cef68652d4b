#include "text.h"

#include <QString>
#include <QStringDecoder>

namespace jetwrite {

std::u16string ToUtf16(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

Bytes Ucs2Bytes(std::string_view utf8) {
    Bytes out;
    for (char16_t c : ToUtf16(utf8)) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

std::optional<Bytes> CompressedUcs2(std::string_view utf8) {
    Bytes out{0xFF, 0xFE};
    for (char16_t c : ToUtf16(utf8)) {
        if (c == 0 || c > 0xFF)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

Bytes MemoTextBytes(std::string_view utf8) {
    Bytes plain = Ucs2Bytes(utf8);
    if (auto compressed = CompressedUcs2(utf8); compressed && compressed->size() < plain.size())
        return *compressed;
    return plain;
}

std::string FoldCase(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .toCaseFolded()
        .toStdString();
}

bool IsValidUtf8(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return !decoder.hasError();
}

} // namespace jetwrite
