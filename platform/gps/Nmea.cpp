/*
 * Picks the latest usable position out of raw receiver text. TranslateGpsCoordinates asks
 * LastPosition, which cuts the text at the dollar signs and hands each piece to ParseSentence;
 * that checks the frame and checksum before it splits the fields and reads them by sentence type.
 * Failure travels up as an empty optional, so the caller's variables change only after a whole
 * sentence has passed. The string views point into the received text, which must stay alive during
 * the call.
 */
#include "platform/gps/Nmea.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace gps {
namespace {

// Empty fields are kept, so the field numbers hold when a value is left blank: "a,,b" gives three
// fields. An empty body still gives one field, so ParseSentence can read f[0] without a size
// check.
std::vector<std::string_view> Fields(std::string_view body) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = body.find(',', start);
        fields.push_back(
            body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<double> Number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end test refuses "12x"; it
    // also reads "inf" and "nan", which isfinite refuses.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) with its hemisphere letter.
std::optional<double> Angle(std::string_view value, std::string_view hemisphere, char positive, char negative,
                            double limit) {
    const size_t point = value.find('.');
    const size_t wholeDigits = point == std::string_view::npos ? value.size() : point;
    // Three whole digits leave at least one for the degrees before the two of the minutes. The
    // character test is needed because Number alone would take a sign or an exponent.
    if (wholeDigits < 3 || value.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    // The split is counted back from the point, so it serves two and three degree digits alike:
    // "4807.038" gives 48 and 07.038, thus 48 + 7.038 / 60 = 48.1173.
    const auto degrees = Number(value.substr(0, wholeDigits - 2));
    const auto minutes = Number(value.substr(wholeDigits - 2));
    if (!degrees || !minutes || *minutes >= 60)
        return std::nullopt;
    const double angle = *degrees + *minutes / 60;
    if (angle > limit || hemisphere.size() != 1)
        return std::nullopt;
    if (hemisphere[0] == positive)
        return angle;
    if (hemisphere[0] == negative)
        return -angle;
    return std::nullopt;
}

bool LatLon(const std::vector<std::string_view>& f, size_t at, Position& p) {
    if (f.size() < at + 4)
        return false;
    // Both angles are read before either is stored, so a bad longitude does not leave p with only
    // a new latitude.
    const auto lat = Angle(f[at], f[at + 1], 'N', 'S', 90);
    const auto lon = Angle(f[at + 2], f[at + 3], 'E', 'W', 180);
    if (!lat || !lon)
        return false;
    p.latitude = *lat;
    p.longitude = *lon;
    return true;
}

} // namespace

std::optional<Position> ParseSentence(std::string_view s) {
    if (s.size() < 7 || s[0] != '$')
        return std::nullopt;
    const size_t star = s.rfind('*');
    if (star == std::string_view::npos || star + 3 != s.size())
        return std::nullopt;
    const int high = HexDigit(s[star + 1]), low = HexDigit(s[star + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    const std::string_view body = s.substr(1, star - 1);
    uint8_t sum = 0;
    // The checksum is the XOR of the characters between "$" and "*", both left out.
    for (char c : body)
        sum = uint8_t(sum ^ uint8_t(c));
    if (sum != high * 16 + low)
        return std::nullopt;
    const std::vector<std::string_view> f = Fields(body);
    // Two talker characters and three of type: "GPGGA" and "GNGGA" both go on as "GGA".
    if (f[0].size() != 5)
        return std::nullopt;
    const std::string_view type = f[0].substr(2);
    Position p;
    if (type == "GGA") {
        // time, lat, N/S, lon, E/W, fix quality, satellites, HDOP, altitude, M, ...
        if (f.size() < 11 || f[6].empty() || f[6] == "0" || !LatLon(f, 2, p))
            return std::nullopt;
        const auto altitude = Number(f[9]);
        if (!altitude)
            return std::nullopt;
        p.altitude = *altitude;
        p.kind = "$GPGGA";
        return p;
    }
    if (type == "RMC") {
        // time, status, lat, N/S, lon, E/W, ...
        if (f.size() < 7 || f[2] != "A" || !LatLon(f, 3, p))
            return std::nullopt;
        p.kind = "$GPRMC";
        return p;
    }
    if (type == "GLL") {
        // lat, N/S, lon, E/W, time, status (older receivers send no status)
        if (f.size() < 5 || (f.size() >= 7 && f[6] != "A") || !LatLon(f, 1, p))
            return std::nullopt;
        p.kind = "$GPGLL";
        return p;
    }
    return std::nullopt;
}

std::optional<Position> LastPosition(std::string_view received) {
    std::optional<Position> last;
    size_t at = received.find('$');
    while (at != std::string_view::npos) {
        // The next "$" ends a piece even without a line end, so a sentence that broke off does not
        // swallow the one after it.
        const size_t next = received.find('$', at + 1);
        std::string_view sentence = received.substr(at, next == std::string_view::npos ? next : next - at);
        const size_t end = sentence.find_first_of("\r\n");
        if (end != std::string_view::npos)
            sentence = sentence.substr(0, end);
        // A piece that fails leaves the earlier position standing.
        if (auto p = ParseSentence(sentence))
            last = std::move(p);
        at = next;
    }
    return last;
}

int32_t TranslateGpsCoordinates(double& latitude, double& longitude, double& altitude,
                                std::string& sentenceKind, std::string_view received) {
    const auto p = LastPosition(received);
    if (!p)
        return 0;
    latitude = p->latitude;
    longitude = p->longitude;
    altitude = p->altitude;
    sentenceKind = p->kind;
    return 1;
}

} // namespace gps
