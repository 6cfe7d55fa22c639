// The About box and its caption fire: opened from the settings dialog, with
// the real module execute path's generator.

#include "DialogHost.h"

#include "dialog/AboutBox.h"
#include "dialog/CaptionFire.h"
#include "renderer/ColorTable.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace torvik {
namespace {

namespace id = settingsControl;
using testing::click;
using testing::dialogControl;
using testing::DialogHost;
using testing::whenModal;

// The first seed whose first step draws a spacing of `spacing`, does not
// skip the first place, and gives its blob the size `size`.
std::uint32_t seedFor(int spacing, int size)
{
    for (std::uint32_t seed = 1;; ++seed) {
        Random random;
        random.seed(seed);
        if (10 + random.draw() % 5 != spacing || random.draw() % 5 == 0)
            continue;
        if (spacing / 2 + random.draw() % (spacing / 2) == size)
            return seed;
    }
}

TEST(CaptionFire, SizesFollowTheBox)
{
    // The width loses the frame on both sides and 20 more, then drops to a
    // multiple of 4.
    const CaptionFire fire = CaptionFire::forBox(551, 4, 18);
    EXPECT_EQ(fire.width(), 520);
    EXPECT_EQ(fire.height(), 28);
    EXPECT_EQ(fire.picture().size(), QSize(520, 16));
}

TEST(CaptionFire, SeedingDrawsTheSpacingThenPerPlaceASkipTestAndASize)
{
    for (std::uint32_t seed : {1u, 77u, 12345u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        CaptionFire fire(200, 30);
        Random random;
        random.seed(seed);
        Random expected = random;
        fire.seed(random);

        const int spacing = 10 + expected.draw() % 5;
        int stamped = 0;
        for (int x0 = 0; x0 < 200; x0 += spacing) {
            if (expected.draw() % 5 == 0) {
                // A skipped place stays cold, down to its lines' first pixel.
                EXPECT_EQ(fire.at(2, x0), 0) << x0;
                continue;
            }
            const int n = spacing / 2 + expected.draw() % (spacing / 2);
            // The blob's first pixel on line 2: |0 - n/2| × |2 - n/2| × 15.9375.
            EXPECT_EQ(fire.at(2, x0), std::uint8_t(int((n / 2) * std::abs(2 - n / 2) * 15.9375))) << x0;
            ++stamped;
        }
        EXPECT_GT(stamped, 0);
        EXPECT_TRUE(random == expected) << "the generator moved by other than the draws above";
        // Lines 0 and 1 are never written.
        for (int x = 0; x < 200; ++x) {
            EXPECT_EQ(fire.at(0, x), 0);
            EXPECT_EQ(fire.at(1, x), 0);
        }
    }
}

TEST(CaptionFire, ProductsAbove16WrapToTheirLowByte)
{
    // Spacing 14 stamps blobs of up to 13 × 13; at i = 12 and j = 0 the
    // product is 6 × 6 = 36, and 36 × 15.9375 = 573.75 keeps 573, whose low
    // byte is 61.
    CaptionFire fire(64, 30);
    Random random;
    random.seed(seedFor(14, 13));
    fire.seed(random);
    EXPECT_EQ(fire.at(12, 0), 61);
    EXPECT_EQ(fire.at(12, 12), 61);
    EXPECT_EQ(fire.at(6, 3), 0);   // the blob's middle line is cold
    EXPECT_EQ(fire.at(2, 0), 126); // 6 × 4 × 15.9375 = 382.5: 382, low byte 126
    EXPECT_EQ(fire.at(13, 0), 0);  // the blob ends at line 12
}

TEST(CaptionFire, SpreadCarriesHeatUpOneLineAndCools)
{
    CaptionFire fire(16, 20);
    fire.stampBlob(0, 9);
    // Line 2 at x = 2: |2 - 4| × |2 - 4| × 15.9375 = 63.75, kept as 63.
    ASSERT_EQ(fire.at(2, 2), 63);
    const std::uint8_t left = fire.at(2, 1);
    const std::uint8_t right = fire.at(2, 3);
    const std::uint8_t below = fire.at(1, 2);
    const std::uint8_t line3 = fire.at(3, 2);
    fire.spread();
    // Line 2 is filled last, from the cold lines below it.
    EXPECT_EQ(fire.at(2, 2), 0);
    // Line 2's left neighbour had already cooled when x = 2 read it.
    const int cooledLeft = left > 12 ? left - 12 : left > 3 ? left - 3 : left;
    EXPECT_EQ(fire.at(3, 2), (cooledLeft + 63 + right + below) / 4);
    EXPECT_NE(fire.at(3, 2), line3);
}

class AboutBoxFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("torvik-about-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(TORVIK_SOUND, folder / "fire1.wav",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(AboutBoxFixture, OpensFromTheSettingsDialogAndEnterCloses)
{
    DialogHost host(100);
    auto dialog = host.open(folder);
    ASSERT_TRUE(dialogControl(*dialog, id::about)->isEnabled());
    bool ran = false;
    whenModal<QDialog>([&](QDialog* modal) {
        auto* box = dynamic_cast<AboutBox*>(modal);
        ASSERT_NE(box, nullptr);
        ran = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->parentWidget(), dialog.get());
        EXPECT_TRUE(box->sound().playing());
        EXPECT_EQ(box->sound().file(), folder / "fire1.wav");

        auto* web = box->findChild<QPushButton*>(QStringLiteral("7774"));
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("2"));
        ASSERT_NE(web, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(web->text(), makerWebAddress());
        EXPECT_FALSE(web->isDefault());
        EXPECT_TRUE(cancel->isDefault());
        bool lineShown = false;
        for (const QLabel* label : box->findChildren<QLabel*>())
            lineShown = lineShown || label->text() == QString::fromLatin1(productLine);
        EXPECT_TRUE(lineShown);

        // The caption fire draws from the module's renderer generator.
        const Random before = host.executePath.renderer.random;
        box->burn();
        EXPECT_FALSE(host.executePath.renderer.random == before);

        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(box->result(), aboutControl::cancel);
        EXPECT_FALSE(box->sound().playing());
    });
    click(dialogControl(*dialog, id::about));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialog->isVisible());
}

// A picture of the About box with its caption fire burning, to look at.
TEST_F(AboutBoxFixture, ScreenshotWithTheCaptionFire)
{
    const std::filesystem::path artifacts = std::filesystem::path(TORVIK_ARTIFACTS) / "dialog";
    std::filesystem::create_directories(artifacts);
    Random random;
    AboutBox box(random, folder / "fire1.wav");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    for (int step = 0; step < 40; ++step)
        box.burn();
    const QImage picture = box.grab().toImage();
    // Fire colours in the strip, and the picture below it.
    const QImage strip = picture.copy(0, 0, picture.width(), box.stripHeight());
    int burning = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            burning += qRed(strip.pixel(x, y)) > 100;
    EXPECT_GT(burning, 200);
    // Drawn below the frame, it ends two pixels above the strip's bottom.
    EXPECT_EQ(box.frameWidth() + box.captionFire().picture().height(), box.stripHeight() - 2);
    EXPECT_TRUE(picture.save(QString::fromStdString((artifacts / "about.png").string())));
    box.reject();
}

} // namespace
} // namespace torvik
