// The two reading operations and the number conversions that every block of a spectrum file goes through.
#include "spectrum_file/LineItemReader.h"
#include "spectrum_file/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace spectrum_file;

namespace {
// An empty item still comes back as a filled optional holding "", so a blank line does not end the
// loop; it ends when ReadItem returns an empty optional at the end of the text.
std::vector<std::string> AllItems(std::string_view text) {
    LineItemReader in(text);
    std::vector<std::string> items;
    while (const auto item = in.ReadItem())
        items.emplace_back(*item);
    return items;
}
} // namespace

TEST(LineItemReader, ItemsEndAtCommasAndLineEndsAndLoseTheirBlanks) {
    // The blanks around "a b" go but the one inside stays. The line end after "c" closes that item
    // without adding an empty one, while the blank line that follows counts as one empty item.
    EXPECT_EQ(AllItems("  a b ,c\r\n\r\n   7\r\nlast"),
              (std::vector<std::string>{"a b", "c", "", "7", "last"}));
}

TEST(LineItemReader, AcceptsEveryLineEnd) {
    // "\r\n" has to count as a single end: taken as two, it would put an empty line between "one"
    // and "two". The last line needs no end at all.
    LineItemReader in("one\r\ntwo\nthree\rfour");
    EXPECT_EQ(in.ReadLine(), "one");
    EXPECT_EQ(in.ReadLine(), "two");
    EXPECT_EQ(in.ReadLine(), "three");
    EXPECT_EQ(in.ReadLine(), "four");
    EXPECT_TRUE(in.AtEnd());
    // Past the end both calls return an empty optional, which a caller can tell apart from an
    // empty line or item.
    EXPECT_FALSE(in.ReadLine());
    EXPECT_FALSE(in.ReadItem());
}

TEST(LineItemReader, LineAfterAnItemReadsTheRestOfItsLine) {
    LineItemReader in("1, 2,3\r\nnext\r\n");
    EXPECT_EQ(in.ReadItem(), "1");
    // ReadItem has consumed the comma after "1", and ReadLine does not trim, so the blank before
    // the 2 is kept.
    EXPECT_EQ(in.ReadLine(), " 2,3");
    EXPECT_EQ(in.ReadItem(), "next");
    // Reading "next" also consumed its "\r\n"; otherwise the reader would still see an empty line
    // here.
    EXPECT_TRUE(in.AtEnd());
}

TEST(LineItemReader, EmptyTextHasNothingToRead) {
    LineItemReader in("");
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.ReadItem());
}

TEST(NumberText, LeadingNumberTakesTheNumberAtTheStart) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12abc", 12},  {"  -3.5e2x", -350}, {"abc", 0},    {"", 0},       {".5", 0.5}, {"+7", 7},
                 {"1.2.3", 1.2}, {"4e", 4},           {"4e+", 4},    {"1e-999", 0}, {"2,5", 2},  {"-", 0},
                 {"0.1", 0.1},   {"1200V", 1200},     {" 30.0", 30}, {"3E2", 300}};
    // Reading stops at the first character that cannot continue the number: "  -3.5e2x" gives -3.5
    // times 100, and the unfinished exponent of "4e+" is dropped to leave 4. Text without a number
    // yields 0, not an empty optional, and so does the underflowing "1e-999".
    for (const auto& c : cases) {
        const auto value = LeadingNumber(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
    }
    // Overflow is what makes it fail: a double ends near 1.8e308, and 400 nines are just as far
    // beyond that as an exponent of 999.
    EXPECT_FALSE(LeadingNumber("1e999"));
    EXPECT_FALSE(LeadingNumber(std::string(400, '9')));
}

TEST(NumberText, ConversionsRoundHalvesToEvenAndRefuseWhatDoesNotFit) {
    EXPECT_EQ(Int16Of("2.5"), 2);
    EXPECT_EQ(Int16Of("3.5"), 4);
    EXPECT_EQ(Int16Of("-2.5"), -2);
    EXPECT_EQ(Int16Of("-32768"), -32768);
    EXPECT_FALSE(Int16Of("32768"));
    // The range is checked after rounding: 32767.5 lies halfway, goes to the even 32768 and no
    // longer fits.
    EXPECT_FALSE(Int16Of("32767.5"));
    EXPECT_EQ(Int32Of("2147483647"), 2147483647);
    EXPECT_FALSE(Int32Of("2147483648"));
    EXPECT_EQ(ByteOf("255"), 255);
    EXPECT_FALSE(ByteOf("256"));
    EXPECT_FALSE(ByteOf("-1"));
    EXPECT_EQ(RoundToCurrency(281474976710655.0), 281474976710655);
    EXPECT_FALSE(RoundToCurrency(1e18));
    EXPECT_FALSE(ToSingle(1e39));
    EXPECT_FALSE(RoundToInt32(std::numeric_limits<double>::quiet_NaN()));
}

TEST(NumberText, CountsAreUnsignedAndOldNegativeCountsAreTwosComplement) {
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},
        {"12345678", 12345678u},
        {"4294967295", 4294967295u},
        {" 17 ", 17u},
        {"-1", 4294967295u},
        {"-2147483648", 2147483648u},
        {"+5", 5u},
        {"4294967296", std::nullopt},
        {"99999999999", std::nullopt},
        {"-2147483649", std::nullopt},
        {"12x", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
    };
    // A negative count wraps by 2^32, so "-1" becomes 4294967295, and -2147483648 is the lowest
    // value accepted. Blanks around the number are allowed, but unlike LeadingNumber any other
    // leftover text, as in "12x" or "1.5", refuses the whole input.
    for (const auto& c : cases)
        EXPECT_EQ(ParseCount(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseUInt16("65535"), 65535);
    // The same wrap at 16 bits: 65536 - 1.
    EXPECT_EQ(ParseUInt16("-1"), 65535);
    EXPECT_FALSE(ParseUInt16("65536"));
}
