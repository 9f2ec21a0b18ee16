#pragma once

#include "crypto/hmac.h"

#include <QByteArray>
#include <QString>

namespace keywell {

// Codes have 1 to 18 digits; 10^18 is the largest power of ten a 64-bit modulus holds.
constexpr int kMinDigits = 1;
constexpr int kMaxDigits = 18;

// The HMAC hash an algorithm name selects: "SHA256" and "SHA512" in any case; every other name
// ("SHA1", "SHA-256", "MD5", "") selects SHA-1.
crypto::HmacHash hmacHashFor(const QString& algorithm);

// Codes of one key (RFC 4226): the HMAC key schedule is done once, so a window of counters or
// a benchmark costs one HMAC per code.
class HotpGenerator {
public:
    HotpGenerator(QByteArrayView key, const QString& algorithm);
    // The code for a counter: exactly `digits` decimal characters. Throws std::out_of_range for
    // digits outside kMinDigits..kMaxDigits.
    QString code(qint64 counter, int digits);
    // Steam's code for a counter: five characters of steamAlphabet.
    QString steamCode(qint64 counter);

private:
    crypto::Hmac _hmac;
};

// Steam Guard codes: the 31-bit truncated value written in base 26, least significant first.
inline constexpr char steamAlphabet[] = "23456789BCDFGHJKMNPQRTVWXY";
constexpr int kSteamCodeLength = 5;

// The HOTP code of a key at a counter (the counter as 8 big-endian two's-complement bytes),
// dynamically truncated and reduced modulo 10^digits, padded with leading zeros. Never fails for
// any key, counter or algorithm name; throws std::out_of_range for digits outside 1..18.
// Synchronous: one code costs about a microsecond.
QString hotp(const QByteArray& key, qint64 counter, const QString& algorithm, int digits);

// Steam's five-character code of a key at a counter (its time step), with the same HMAC and
// truncation as hotp. Never fails.
QString steamCode(const QByteArray& key, qint64 counter, const QString& algorithm);

} // namespace keywell
