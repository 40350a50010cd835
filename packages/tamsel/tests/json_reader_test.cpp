/*
 * Checks typed reading of JSON objects and the errors it raises. A reader is given a record name
 * and an object; each accessor looks up a key and either returns a converted value or throws an
 * error holding the record, the key and the cause. The tests provoke such errors inside readError
 * and inspect the three parts. A short test at the end covers writing absent values as null.
 */
#include "packages/tamsel/json_reader.h"

#include <gtest/gtest.h>

#include "packages/tamsel/json_writer.h"
#include "tests/support/read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

using test::readError;

TEST(JsonReaderTest, ReadsTypedValuesAndTreatsMissingAsNull) {
  const Json json = Json::parse(
      R"({"t": "a", "n": 45, "f": 1.5, "b": true, "l": ["x", "y"], "z": null, "extra": {}})");
  const JsonReader r("Rec", json);
  EXPECT_EQ(r.text("t"), "a");
  EXPECT_DOUBLE_EQ(r.number("n"), 45.0);
  EXPECT_DOUBLE_EQ(r.number("f"), 1.5);
  EXPECT_TRUE(r.boolean("b"));
  EXPECT_EQ(r.texts("l"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(r.optionalText("z"), std::nullopt);
  EXPECT_EQ(r.optionalNumber("absent"), std::nullopt);
  EXPECT_EQ(r.optionalTexts("absent"), std::nullopt);
  // A key holding null can be read as a raw value, while the required typed accessors report null
  // as missing.
  EXPECT_EQ(r.value("z"), nullptr);
}

// One failing text and the cause expected from reading its key "k".
struct FailureCase {
  const char* json;
  const char* cause;
};

TEST(JsonReaderTest, NamesRecordKeyAndCauseOfAFailure) {
  const FailureCase cases[] = {
      {R"({})", JsonReader::kMissing},          {R"({"k": null})", JsonReader::kMissing},
      {R"({"k": 45})", JsonReader::kNotText},   {R"({"k": ["a", 1]})", JsonReader::kNotTexts},
      {R"({"k": "a"})", JsonReader::kNotTexts},
  };
  for (const FailureCase& c : cases) {
    const Json json = Json::parse(c.json);
    const JsonReadError e = readError([&] {
      const JsonReader r("Rec", json);
      // The expected cause also picks the accessor: list failures are read with texts, the rest
      // with text. A new case for another accessor needs its own branch here.
      if (std::string(c.cause) == JsonReader::kNotTexts) {
        r.texts("k");
      } else {
        r.text("k");
      }
    });
    EXPECT_EQ(e.record(), "Rec") << c.json;
    EXPECT_EQ(e.key(), "k") << c.json;
    EXPECT_EQ(e.cause(), c.cause) << c.json;
  }
  // Text that looks like a number is not converted, and the optional accessor tolerates only an
  // absent or null value, not a wrong type.
  const Json text = Json::parse(R"({"k": "45"})");
  EXPECT_EQ(readError([&] { JsonReader("Rec", text).optionalNumber("k"); }).cause(),
            JsonReader::kNotNumber);
}

TEST(JsonReaderTest, RefusesAValueThatIsNotAnObject) {
  // The constructor itself throws; the key is empty because the failure concerns the whole value.
  const JsonReadError e = readError([] { JsonReader("Rec", Json::array()); });
  EXPECT_EQ(e.record(), "Rec");
  EXPECT_EQ(e.key(), "");
}

struct IntegerCase {
  const char* json;
  std::optional<std::int64_t> expected;  // absent: a reading error
};

TEST(JsonReaderTest, MakesIntegersWholeWithinSixtyFourBits) {
  // Fractions are cut toward zero, so 12.9 gives 12 and -12.9 gives -12. The limits are uneven:
  // 2^63 is one more than INT64_MAX and is refused as an integer and as a float, whereas -2^63 is
  // exactly INT64_MIN and is accepted in both forms.
  const IntegerCase cases[] = {
      {"12", 12},
      {"12.9", 12},
      {"-12.9", -12},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"9.2233720368547758e18", std::nullopt},  // 2^63 as a float
      {"-9.2233720368547758e18", INT64_MIN},
      {"1e300", std::nullopt},
      {"-1e300", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    // A braced list of pairs that start with a string becomes an object, here {"k": number}.
    const Json json = {{"k", Json::parse(c.json)}};
    if (c.expected) {
      EXPECT_EQ(JsonReader("Rec", json).integer("k"), *c.expected) << c.json;
    } else {
      EXPECT_EQ(readError([&] { JsonReader("Rec", json).integer("k"); }).cause(),
                JsonReader::kNotWholeNumber)
          << c.json;
    }
  }
}

TEST(JsonReaderTest, PassesNestedReadingErrorsThroughUnchanged) {
  const Json json = Json::parse(R"({"inner": {"x": 1}, "flat": 3})");
  const JsonReader r("Outer", json);
  // Fails on the object above, because x holds the number 1 and is read as text.
  const auto readInner = [](const Json& j) { return JsonReader("Inner", j).text("x"); };

  // The error keeps naming Inner and x; the outer reader does not rewrap it under its own key.
  const JsonReadError nested = readError([&] { r.object("inner", readInner); });
  EXPECT_EQ(nested.record(), "Inner");
  EXPECT_EQ(nested.key(), "x");

  // Here the value is no object at all, so the failure belongs to the outer record.
  const JsonReadError notObject = readError([&] { r.object("flat", readInner); });
  EXPECT_EQ(notObject.record(), "Outer");
  EXPECT_EQ(notObject.key(), "flat");
  EXPECT_EQ(notObject.cause(), JsonReader::kNotObject);

  EXPECT_EQ(readError([&] { r.object("none", readInner); }).cause(), JsonReader::kMissing);

  // Failures other than reading errors become the outer record's error at that key.
  const JsonReadError other = readError([&] {
    r.field("flat", [](const Json*) -> int { throw std::invalid_argument("bad kind"); });
  });
  EXPECT_EQ(other.record(), "Outer");
  EXPECT_EQ(other.key(), "flat");
  EXPECT_EQ(other.cause(), "bad kind");
  EXPECT_STREQ(other.what(), "Cannot read Outer at \"flat\": bad kind");
}

TEST(JsonWriterTest, WritesAbsentValuesAsNull) {
  EXPECT_TRUE(jsonOrNull(std::optional<double>()).is_null());
  EXPECT_EQ(jsonOrNull(std::optional<std::string>("a")), "a");
}

}  // namespace
}  // namespace meridale
