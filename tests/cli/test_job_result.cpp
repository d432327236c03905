#include "cli/job_result.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each string as the JSON writer gives it, and read back by Qt's parser. Names
// that are not UTF-8 never get here (the job list and the arguments refuse
// them); what Qt decoded in their place, U+FFFD, is written as its UTF-8, and
// a lone UTF-16 surrogate as Qt's "?".
TEST(JobResult, JsonStringEscapesWhatJsonRequires)
{
    struct Case {
        const char *name;
        QString text;
        std::string json;
    };
    const Case cases[] = {
        {"empty", QString(), "\"\""},
        {"NUL", QString(QChar(0)), "\"\\u0000\""},
        {"quote", QStringLiteral("a\"b"), "\"a\\\"b\""},
        {"backslash", QStringLiteral("back\\slash.bmp"), "\"back\\\\slash.bmp\""},
        {"backspace", QStringLiteral("\b"), "\"\\u0008\""},
        {"form feed", QStringLiteral("\f"), "\"\\u000c\""},
        {"line feed", QStringLiteral("\n"), "\"\\n\""},
        {"carriage return", QStringLiteral("\r"), "\"\\r\""},
        {"tab", QStringLiteral("\t"), "\"\\t\""},
        {"0x01", QStringLiteral("\x01"), "\"\\u0001\""},
        {"0x1f, the last control character", QStringLiteral("a\x1f" "b"), "\"a\\u001fb\""},
        {"0x20, space, as it is", QStringLiteral(" "), "\" \""},
        {"0x7f, not a JSON control character", QStringLiteral("\x7f"), "\"\x7f\""},
        {"UTF-8 as it is", QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"decoded from bytes that are not UTF-8", QString::fromUtf8("a\xff" "b"), "\"a\xef\xbf\xbd" "b\""},
        {"lone surrogate", QString(QChar(0xd800)) + QLatin1Char('b'), "\"?b\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = jsonString(c.text);
        EXPECT_EQ(json, c.json);
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(parsed.array().at(0).toString().toUtf8(), c.text.toUtf8());
    }
}

} // namespace
