#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

// A PNG whose header declares `width` x `height` pixels, with the checksums right so that a decoder
// believes it, followed by `junkBytes` of image data that decode to nothing: what a hostile server
// sends to make a program allocate a picture it never gets.
inline QByteArray pngDeclaring(quint32 width, quint32 height, qsizetype junkBytes = 16)
{
    const auto chunk = [](const QByteArray &typeAndData) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(typeAndData.size() - 4), bytes.data());
        bytes += typeAndData;
        QByteArray checksum(4, '\0');
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typeAndData.data()),
                                   static_cast<uInt>(typeAndData.size()))),
                     checksum.data());
        return bytes + checksum;
    };
    QByteArray header = "IHDR" + QByteArray(13, '\0');
    qToBigEndian(width, header.data() + 4);
    qToBigEndian(height, header.data() + 8);
    header[12] = 8; // bits per sample
    header[13] = 6; // RGBA
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk(header) +
           chunk("IDAT" + QByteArray(junkBytes, '\x55'));
}
