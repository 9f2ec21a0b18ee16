/*
 * Computes HOTP and Steam codes from a key and a counter. The counter becomes eight big-endian
 * bytes, an Hmac bound to the key signs them, and RFC 4226 dynamic truncation gives a 31-bit
 * value. That value is written as decimal digits or in Steam's alphabet. The free hotp and
 * steamCode functions reuse a per-thread cached generator, so the key schedule is redone only when
 * the key or hash changes.
 */
#include "engine/hotp.h"

#include <array>
#include <optional>
#include <stdexcept>

namespace keywell {

namespace {

// Room for the longest MAC, SHA-512's 64 bytes.
constexpr int kLargestMac = 64;

// RFC 4226 dynamic truncation: 31 bits taken at the offset the last byte names.
quint64 truncatedValue(const unsigned char* mac, int macSize) {
    // The offset is at most 15, so the four bytes read end by byte 18, inside even a 20-byte SHA-1
    // MAC.
    const int offset = mac[macSize - 1] & 0x0F;
    return (static_cast<quint64>(mac[offset] & 0x7F) << 24) |
           (static_cast<quint64>(mac[offset + 1]) << 16) |
           (static_cast<quint64>(mac[offset + 2]) << 8) | mac[offset + 3];
}

QString truncatedCode(const unsigned char* mac, int macSize, int digits) {
    if (digits < kMinDigits || digits > kMaxDigits)
        throw std::out_of_range("digits must be 1 to 18");
    quint64 value = truncatedValue(mac, macSize);
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    // Example: a truncated value of 1357872921 with 6 digits gives 872921; since the value is
    // below 2^31, counts above 10 only add leading zeros.
    value %= modulus;
    std::array<char16_t, kMaxDigits> text;
    // Filled from the right so that leading zeros stay: 42 with 6 digits reads 000042.
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return QString(reinterpret_cast<const QChar*>(text.data()), digits);
}

std::array<unsigned char, 8> counterBytes(qint64 counter) {
    const auto bits = static_cast<quint64>(counter); // two's complement
    std::array<unsigned char, 8> bytes;
    // Big-endian: counter 1 is seven zero bytes then 1, and -1 is eight 0xFF bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return bytes;
}

} // namespace

crypto::HmacHash hmacHashFor(const QString& algorithm) {
    // Compared without building an upper-cased copy: this runs for every code.
    if (algorithm.compare(QLatin1String("SHA256"), Qt::CaseInsensitive) == 0)
        return crypto::HmacHash::Sha256;
    if (algorithm.compare(QLatin1String("SHA512"), Qt::CaseInsensitive) == 0)
        return crypto::HmacHash::Sha512;
    // Any other name, the empty one included, falls back to SHA-1.
    return crypto::HmacHash::Sha1;
}

HotpGenerator::HotpGenerator(QByteArrayView key, const QString& algorithm)
    : _hmac(hmacHashFor(algorithm), key) {}

QString HotpGenerator::code(qint64 counter, int digits) {
    const auto message = counterBytes(counter);
    std::array<unsigned char, kLargestMac> mac;
    _hmac.sign(QByteArrayView(message.data(), message.size()), mac.data());
    return truncatedCode(mac.data(), _hmac.size(), digits);
}

QString HotpGenerator::steamCode(qint64 counter) {
    const auto message = counterBytes(counter);
    std::array<unsigned char, kLargestMac> mac;
    _hmac.sign(QByteArrayView(message.data(), message.size()), mac.data());
    quint64 value = truncatedValue(mac.data(), _hmac.size());
    constexpr quint64 base = sizeof(steamAlphabet) - 1;
    QString text(kSteamCodeLength, Qt::Uninitialized);
    for (int i = 0; i < kSteamCodeLength; ++i) {
        // The least significant digit in this base comes first in the text.
        text[i] = QLatin1Char(steamAlphabet[value % base]);
        value /= base;
    }
    return text;
}

namespace {

// The codes screen asks for the same few keys again and again; keep the key schedule of the
// last one.
HotpGenerator& generatorFor(const QByteArray& key, const QString& algorithm) {
    struct Cached {
        QByteArray key;
        crypto::HmacHash hash;
        HotpGenerator generator;
    };
    thread_local std::optional<Cached> last;
    const crypto::HmacHash hash = hmacHashFor(algorithm);
    // Rebuilt only when the key or hash differs; two algorithm spellings that map to the same hash
    // share the entry.
    if (!last || last->hash != hash || last->key != key)
        last.emplace(Cached{key, hash, HotpGenerator(key, algorithm)});
    return last->generator;
}

} // namespace

QString hotp(const QByteArray& key, qint64 counter, const QString& algorithm, int digits) {
    return generatorFor(key, algorithm).code(counter, digits);
}

QString steamCode(const QByteArray& key, qint64 counter, const QString& algorithm) {
    return generatorFor(key, algorithm).steamCode(counter);
}

} // namespace keywell
