/*
 * Tests three HTML helpers: choosing a charset and decoding bytes to UTF-8, serialising the
 * document element's children, and reading a meta refresh. The flow these tests imply is
 * DetectHtmlCharset on the raw body and Content-Type, then DecodeToUtf8 with the returned name,
 * then HtmlInnerHtml on the UTF-8 text. The meta-tag test checks that this last step does not
 * decode again from the page's own meta charset.
 */
#include "platform/browser/HtmlDocument.h"

#include <gtest/gtest.h>

using platform::DecodeToUtf8;
using platform::DetectHtmlCharset;
using platform::HtmlInnerHtml;

namespace {

// Declares Shift_JIS through an http-equiv Content-Type meta, which detection reports as CP932.
const char* const SjisMeta = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
// Uses the short charset form with single quotes.
const char* const EucMeta = "<html><head><meta charset='euc-jp'>";

} // namespace

// The rows expect a byte order mark first, then a charset in Content-Type that is recognised, then
// a meta tag near the start, then UTF-8. An unknown header charset falls through to the meta.
// Shift_JIS and EUC-KR are reported as CP932 and CP949. A meta naming UTF-16 gives UTF-8, and so
// do a meta after 5000 bytes of padding, a tag that only begins with "meta", and "charset=" inside
// an unrelated content attribute.
TEST(HtmlCharset, PicksByteOrderMarkThenHeaderThenMetaThenUtf8)
{
    const struct {
        std::string body;
        const char* contentType;
        const char* expected;
    } cases[] = {
        { "<p>x", "text/html; charset=Shift_JIS", "CP932" },
        { "<p>x", "text/html;charset=\"EUC-JP\"", "EUC-JP" },
        { "<p>x", "text/html; charset=euc-kr", "CP949" },
        { SjisMeta, "text/html", "CP932" },
        { EucMeta, "", "EUC-JP" },
        { "<META CHARSET=Shift_JIS>", "", "CP932" },
        { "<meta content=\"text/html; charset=EUC-JP\" http-equiv=content-type>", "", "EUC-JP" },
        { SjisMeta, "text/html; charset=UTF-8", "UTF-8" },
        { SjisMeta, "text/html; charset=no-such-charset", "CP932" },
        { "\xEF\xBB\xBF"
          "<meta charset=euc-jp>",
            "text/html; charset=Shift_JIS", "UTF-8" },
        { "\xFF\xFE<\0p\0", "", "UTF-16LE" },
        { "<meta charset=utf-16>", "", "UTF-8" },
        { "<metadata charset=euc-jp>", "", "UTF-8" },
        { "<meta name=description content=\"charset=euc-jp\">", "", "UTF-8" },
        { std::string(5000, ' ') + EucMeta, "", "UTF-8" },
        { "<p>plain", "", "UTF-8" },
        { "", "", "UTF-8" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectHtmlCharset(c.body, c.contentType), c.expected)
            << c.body.substr(0, 80) << " | " << c.contentType;
}

// Bytes that form no character in the charset become U+FFFD, whose UTF-8 is EF BF BD, including a
// lead byte cut off at the end. A UTF-8 byte order mark is dropped, and an unknown charset name
// passes plain ASCII through.
TEST(HtmlCharset, DecodesAndReplacesWhatCannotBeRead)
{
    const struct {
        std::string bytes;
        const char* charset;
        const char* expected;
    } cases[] = {
        { "\x83\x6a\x83\x52\x83\x6a\x83\x52", "CP932", "ニコニコ" },
        { "\x87\x40", "CP932", "①" }, // a CP932 character that plain Shift_JIS lacks
        { "\xA5\xCB\xA5\xB3", "EUC-JP", "ニコ" },
        { "\xB0\xA1", "CP949", "가" },
        { "a\x80"
          "b",
            "CP932",
            "a\xEF\xBF\xBD"
            "b" },
        { "tail\x83", "CP932", "tail\xEF\xBF\xBD" },
        { "ok\xFF\xFEok", "UTF-8", "ok\xEF\xBF\xBD\xEF\xBF\xBDok" },
        { "\xEF\xBB\xBF"
          "bom",
            "UTF-8", "bom" },
        { "plain", "NO-SUCH-CHARSET", "plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.expected) << c.charset;
}

// Every row must give the same well-formed UTF-8 under UTF-8 and under an unknown charset. Each
// byte of a 5- or 6-byte form, a sequence above U+10FFFF, a surrogate or an overlong form becomes
// one U+FFFD; for example, the 6-byte row yields six. The last row's valid characters, up to
// U+10FFFF, pass through unchanged.
TEST(HtmlCharset, LeavesNothingButWellFormedUtf8)
{
    // n copies of the UTF-8 encoding of U+FFFD.
    auto fffd = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "\xEF\xBF\xBD";
        return s;
    };
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        // what the converter passes unchanged: 5- and 6-byte forms, and 4-byte ones above U+10FFFF
        { "a\xF8\x88\x80\x80\x80"
          "b",
            "a" + fffd(5) + "b" },
        { "\xFC\x84\x80\x80\x80\x80", fffd(6) },
        { "\xF4\x90\x80\x80", fffd(4) },
        { "\xF7\xBF\xBF\xBF", fffd(4) },
        // what it refuses, read the same way
        { "\xED\xA0\x80", fffd(3) },
        { "\xC0\xAF", fffd(2) },
        // the highest characters there are stay
        { "\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80\xEF\xBF\xBF" },
    };
    for (const auto& c : cases)
        for (const char* charset : { "UTF-8", "NO-SUCH-CHARSET" })
            EXPECT_EQ(DecodeToUtf8(c.bytes, charset), c.expected) << charset;
}

// Output is the children of the root html element, without the html tag itself. The parser adds
// head and body where missing and closes open elements. Text keeps &amp;, &lt; and &gt; escaped,
// &nbsp; becomes U+00A0 (C2 A0), script content stays raw, and the doctype is dropped.
TEST(HtmlInnerHtml, SerialisesTheDocumentElementsChildren)
{
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        { "<html><head><title>T</title></head><body><p>x</p></body></html>",
            "<head><title>T</title></head><body><p>x</p></body>" },
        // What the page analysis looks for survives: entities stay escaped, scripts stay raw.
        { "<title>A &amp; B &lt;C&gt; ニコ</title><script>x((\"movie_type\", \"mp4\")); if (a<b && c) {}</script>",
            "<head><title>A &amp; B &lt;C&gt; ニコ</title><script>x((\"movie_type\", \"mp4\")); if (a<b && c) "
            "{}</script>"
            "</head>" },
        { "<!DOCTYPE html><html><body>text &nbsp;<br></body></html>", "<body>text \xC2\xA0<br></body>" },
        { "<p>unclosed <b>bold", "<body><p>unclosed <b>bold</b></p></body>" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlInnerHtml(c.html), c.expected) << c.html;
}

// The input is already UTF-8 even though its meta names Shift_JIS, and the title must come out
// unchanged.
TEST(HtmlInnerHtml, KeepsUtf8EvenWhenTheMetaTagSaysOtherwise)
{
    const std::string decoded = DecodeToUtf8(std::string(SjisMeta) + "<title>\x83\x6a\x83\x52</title>", "CP932");
    const std::string inner = HtmlInnerHtml(decoded);
    EXPECT_NE(inner.find("<title>ニコ</title>"), std::string::npos) << inner;
}

// Only http-equiv=refresh counts, not name=refresh. content must start with a non-negative number
// whose fraction is dropped (1.5 gives 1 and .5 gives 0). Only a separator may follow: ';', ',' or
// a space. A url= prefix in any case is optional, and quotes and surrounding spaces are stripped.
// A delay without an address is not a match.
TEST(HtmlMetaRefresh, ReadsTheDelayAndTheAddressInTheirUsualSpellings)
{
    struct {
        const char* html;
        bool found;
        const char* target;
        int delay;
    } const cases[] = {
        { "<meta http-equiv=\"refresh\" content=\"0; url=http://a/b\">", true, "http://a/b", 0 },
        { "<META HTTP-EQUIV=Refresh CONTENT=\"3;URL='/x?y=1'\">", true, "/x?y=1", 3 },
        { "<meta http-equiv=\"refresh\" content=\"1, url = next.html \">", true, "next.html", 1 },
        { "<meta http-equiv=\"refresh\" content=\"5\">", false, "", 0 },
        { "<meta name=\"refresh\" content=\"0; url=/no\">", false, "", 0 },
        { "<p>refresh the page</p>", false, "", 0 },
        // a delay must come first, and only a separator may follow it
        { "<meta http-equiv=refresh content=\"abc\">", false, "", 0 },
        { "<meta http-equiv=refresh content=\"url=/x\">", false, "", 0 },
        { "<meta http-equiv=refresh content=\"5abc\">", false, "", 0 },
        { "<meta http-equiv=refresh content=\"5abc; url=/x\">", false, "", 0 },
        { "<meta http-equiv=refresh content=\"-1; url=/x\">", false, "", 0 },
        { "<meta http-equiv=refresh content=\" 2 url=/x\">", true, "/x", 2 },
        { "<meta http-equiv=refresh content=\"0;/bare\">", true, "/bare", 0 },
        { "<meta http-equiv=refresh content=\"1.5, URL=/f\">", true, "/f", 1 },
        { "<meta http-equiv=refresh content=\".5;url=/half\">", true, "/half", 0 },
    };
    for (const auto& c : cases) {
        // target must stay empty when nothing is found, and delay starts at -1 but is compared
        // only on a match.
        std::string target;
        int delay = -1;
        EXPECT_EQ(platform::HtmlMetaRefresh(c.html, target, delay), c.found) << c.html;
        EXPECT_EQ(target, c.target) << c.html;
        if (c.found) {
            EXPECT_EQ(delay, c.delay) << c.html;
        }
    }
}
