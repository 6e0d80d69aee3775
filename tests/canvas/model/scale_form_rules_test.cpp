/*
 * Checks the functions that turn typed scale lengths into feet and turn a scale back into text.
 * Literal inputs go through the parsing and totalling functions, and the totals then go through
 * the splitting, label and preview functions, so both directions are held to the same numbers.
 * Feet are the common unit: metric input is converted on the way in and back again for display.
 * The tests share no state and can run in any order.
 */
#include "canvas/model/scale_form_rules.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// Unreadable parts do not fail alike: a bad numerator, a zero denominator or a second slash gives
// 0, while a bad denominator leaves the numerator as it is, so "3/x" reads as 3.
TEST(ScaleFormRules, FractionsReadAsInches) {
  const struct {
    const char *text;
    double inches;
  } cases[] = {{"¼", 0.25}, {"½", 0.5}, {"⅞", 0.875}, {" 3/8 ", 0.375}, {"1/2/3", 0},
               {"1/0", 0},  {"x/4", 0}, {"3/x", 3},   {"abc", 0},       {"", 0}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(parseFraction(QString::fromUtf8(c.text)), c.inches) << c.text;
}

TEST(ScaleFormRules, ByPointsTotalsAndTheirSplit) {
  // 36 ft + 6/12 ft + 0.125/12 ft = 36.5104 ft.
  const double total = byPointsTotalFeet("36", "6", "1/8", true);
  EXPECT_NEAR(total, 36.5104, 1e-4);
  EXPECT_EQ(referencePreviewText(total, true), QString::fromUtf8("36′ 6 1/8″  ·  36.51 ft"));
  const FeetSplit split = splitFeet(total);
  EXPECT_EQ(split.feet, 36);
  EXPECT_EQ(split.inches, 6);
  // The fraction is in inches, not feet: the 0.0104 ft left after 36′ 6″ is 0.125 in.
  EXPECT_NEAR(split.fraction, 0.125, 1e-9);

  const double plain = byPointsTotalFeet("36.85", "", "", true);
  EXPECT_DOUBLE_EQ(plain, 36.85);
  // 0.85 ft is 10.2 in, so the split gives 10 whole inches and 0.2 over.
  EXPECT_EQ(splitFeet(plain).feet, 36);
  EXPECT_EQ(splitFeet(plain).inches, 10);
  EXPECT_NEAR(splitFeet(plain).fraction, 0.2, 1e-9);
  EXPECT_FALSE(inchesRollupWarning("36.85", "", ""));

  // 2 m 50 cm is 2.5 m, and 2.5 / 0.3048 = 8.2021 ft.
  const double metric = byPointsTotalFeet("2", "50", "", false);
  EXPECT_NEAR(metric, 8.2021, 1e-4);
  EXPECT_EQ(referencePreviewText(metric, false), "2.50 m");

  // Zero, negative and NaN totals all give the default split.
  EXPECT_EQ(splitFeet(0), FeetSplit{});
  EXPECT_EQ(splitFeet(-3), FeetSplit{});
  EXPECT_EQ(splitFeet(std::nan("")), FeetSplit{});
}

TEST(ScaleFormRules, LabelsAndTrimmedNumbers) {
  EXPECT_EQ(feetInchesLabel(36.5), QString::fromUtf8("36′ 6″"));
  // 0.0104 ft is 0.1248 in, which the label rounds to an eighth.
  EXPECT_EQ(feetInchesLabel(36.0104), QString::fromUtf8("36′ 0 1/8″"));
  // 0.9999 ft is 11.9988 in; it rounds to 12 in and carries into the feet.
  EXPECT_EQ(feetInchesLabel(2.9999), QString::fromUtf8("3′ 0″"));
  EXPECT_EQ(feetInchesLabel(1 + 11.99 / 12), QString::fromUtf8("2′ 0″")); // both carries
  EXPECT_EQ(trimZeros(36.5), "36.5");
  EXPECT_EQ(trimZeros(36.0), "36");
  // Two decimals are kept before trimming, so 36.504 becomes 36.50 and then 36.5.
  EXPECT_EQ(trimZeros(36.504), "36.5");
  EXPECT_EQ(trimZeros(120), "120");
}

TEST(ScaleFormRules, InchesRollOverWarning) {
  EXPECT_EQ(inchesRollupWarning("3", "15", ""),
            QString::fromUtf8("Inches over 12 roll into feet — this reads as 4′ 3″. If the plan "
                              "says 3.15 ft, enter that in Feet."));
  // 85 in is 7 ft 1 in, so 36 ft becomes 43 ft. The suggested value joins the two typed numbers
  // around a decimal point.
  EXPECT_EQ(inchesRollupWarning("36", "85", ""),
            QString::fromUtf8("Inches over 12 roll into feet — this reads as 43′ 1″. If the plan "
                              "says 36.85 ft, enter that in Feet."));
  // 3.5 ft + 15 in is 4.75 ft. Feet that already hold a decimal point get no suggested value.
  EXPECT_EQ(inchesRollupWarning("3.5", "15", ""),
            QString::fromUtf8("Inches over 12 roll into feet — this reads as 4′ 9″."));
  EXPECT_FALSE(inchesRollupWarning("", "15", ""));
  EXPECT_FALSE(inchesRollupWarning("3", "11", ""));
  EXPECT_EQ(requiredNumber(""), "Required");
  EXPECT_EQ(requiredNumber("  "), "Required");
  EXPECT_EQ(requiredNumber("3.4.5"), "Enter a valid number");
  EXPECT_FALSE(requiredNumber("36.85"));
}

TEST(ScaleFormRules, DrawingLengthsAndTheInputFilter) {
  EXPECT_DOUBLE_EQ(parseDrawingInches("1/4", true), 0.25);
  EXPECT_DOUBLE_EQ(parseDrawingInches("2", true), 2);
  EXPECT_DOUBLE_EQ(parseDrawingInches(QString::fromUtf8("1½"), true),
                   0); // kept as the form reads it
  // A metric drawing length is in centimetres: 1 / 2.54 = 0.3937008 in.
  EXPECT_NEAR(parseDrawingInches("1", false), 0.3937008, 1e-9);
  // The two flags allow the decimal point and the fraction characters, in that order; digits pass
  // either way.
  EXPECT_EQ(filterScaleInput("a1b.2/3", false, false), "123");
  EXPECT_EQ(filterScaleInput("a1b.2/3", true, false), "1.23");
  EXPECT_EQ(filterScaleInput(QString::fromUtf8("a1.½/8"), false, true), QString::fromUtf8("1½/8"));
  // Lengths keep their decimal point: 0.25 never becomes 25.
  EXPECT_EQ(filterScaleInput(QString::fromUtf8("a0.25½/8"), true, true),
            QString::fromUtf8("0.25½/8"));
  for (const ScaleFormMode mode : {ScaleFormMode::calibrateByPoints, ScaleFormMode::directRatio})
    for (const bool imperial : {true, false})
      for (const ScaleFormField &field : scaleFormFields(mode, imperial))
        EXPECT_EQ(field.acceptsDecimal, field.field != ScaleField::fraction)
            << field.label.toStdString();
  EXPECT_DOUBLE_EQ(parseDrawingInches("0.25", true), 0.25);
}

// From 1 ft per drawing inch upward the real side is held at 1 and the drawing side is its
// inverse, 1 / 4 = 0.25; below that the drawing side is held at 1. The pill's ratio divides feet
// per pixel by drawing inches per pixel: (1/18) / (1/72) = 4.
TEST(ScaleFormRules, ADirectRatioReadsBackAsEntered) {
  const struct {
    double feetPerDrawingInch;
    bool imperial;
    const char *text;
  } cases[] = {{4, true, "0.25″ = 1 ft"},
               {8, true, "0.125″ = 1 ft"},
               {0.5, true, "1″ = 0.5 ft"},
               {1, true, "1″ = 1 ft"},
               // 1 cm to 1 m: 3.280839895 ft per cm, 8.333 ft per inch.
               {1 / 0.3048 / 0.3937008, false, "1 cm = 1 m"},
               {2 / 0.3048 / 0.3937008, false, "0.5 cm = 1 m"}};
  for (const auto &c : cases)
    EXPECT_EQ(directRatioText(c.feetPerDrawingInch, c.imperial), QString::fromUtf8(c.text));
  // The pill comes first, for a direct ratio only.
  EXPECT_EQ(currentScalePills(uniformScale(1.0 / 18), 1.0 / 72),
            (std::vector<ScalePill>{{"Ratio", QString::fromUtf8("0.25″ = 1 ft")},
                                    {"Uniform", "1px = 0.0556 ft"}}));
  // Two different axis factors have no single ratio, so just the two axis pills remain.
  EXPECT_EQ(currentScalePills(axisScale(0.05, 0.1), 1.0 / 72).size(), 2u);
}

TEST(ScaleFormRules, FieldsByModeAndSystem) {
  const auto labels = [](ScaleFormMode mode, bool imperial) {
    QStringList out;
    // The fraction field has no suffix, which is why its entry ends at the bar.
    for (const ScaleFormField &field : scaleFormFields(mode, imperial))
      out << field.label + "|" + field.suffix;
    return out.join(", ");
  };
  EXPECT_EQ(labels(ScaleFormMode::calibrateByPoints, true), "Feet|ft, Inches|in, Fraction|");
  EXPECT_EQ(labels(ScaleFormMode::calibrateByPoints, false), "Meters|m, Centimeters|cm");
  EXPECT_EQ(labels(ScaleFormMode::directRatio, true),
            "Drawing Inches|in, Real Feet|ft, Real Inches|in");
  EXPECT_EQ(labels(ScaleFormMode::directRatio, false),
            "Drawing Centimeters|cm, Real Meters|m, Real Centimeters|cm");
}

TEST(ScaleFormRules, PillsOfTheCurrentScale) {
  EXPECT_EQ(currentScalePills(uniformScale(0.0521)),
            (std::vector<ScalePill>{{"Uniform", "1px = 0.0521 ft"}}));
  EXPECT_EQ(
      currentScalePills(axisScale(0.05, 0.1)),
      (std::vector<ScalePill>{{"Horizontal", "1px = 0.0500 ft"}, {"Vertical", "1px = 0.1000 ft"}}));
  // A factor for one axis alone does not count as a scale.
  Scale horizontalOnly;
  horizontalOnly.horizontalFactor = 0.05;
  EXPECT_TRUE(currentScalePills(horizontalOnly).empty());
  EXPECT_FALSE(isScaleSet(horizontalOnly));
  EXPECT_FALSE(isScaleSet(std::nullopt));
  EXPECT_TRUE(isScaleSet(axisScale(0.05, 0.1)));
}
