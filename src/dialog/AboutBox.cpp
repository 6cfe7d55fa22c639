/*
 * Builds the About box from two children: a strip across the top that paints the caption fire, and
 * a page below it holding the controls laid out in dialog units. Every timer tick calls burn,
 * which advances the fire with the shared generator and repaints the strip at once. Closing goes
 * through done, whether by Cancel, Escape or the close button, and stops the timer and the looping
 * sound before the dialog ends. The destructor stops them again.
 */
#include "dialog/AboutBox.h"

#include "dialog/DialogTemplate.h"
#include "dialog/DialogUnits.h"

#include "resources/Bitmaps.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace torvik {
namespace {

namespace id = aboutControl;
using T = ControlType;

// The box's body in dialog units; its pixel size, plus the strip above it, becomes the fixed
// window size.
constexpr int boxWidth = 367;
constexpr int boxHeight = 277;

// The sizing frame around a box and the height of its caption bar, as the
// style draws them for a window of its own.
int frameWidthOf(const QStyle& style) { return style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth); }
int captionHeightOf(const QStyle& style) { return style.pixelMetric(QStyle::PM_TitleBarHeight); }

// The strip along the top of the box in which the caption fire burns.
class CaptionStrip : public QWidget {
  public:
    explicit CaptionStrip(AboutBox& box) : QWidget(&box), box_(box)
    {
        setObjectName(QStringLiteral("captionFire"));
        // paintEvent fills the whole strip, so Qt need not clear it before each of the fire's
        // frequent repaints.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // The fire is inset by the frame width on both axes, inside where a window frame would
        // sit, and the rest of the strip stays black.
        painter.drawImage(QPoint(box_.frameWidth(), box_.frameWidth()), box_.captionFire().picture());
    }

  private:
    AboutBox& box_;
};

} // namespace

QString makerWebAddress() { return QStringLiteral(TORVIK_WEB_ADDRESS); }

// stripHeight_ reads frameWidth_, which is set first because it is declared first; fire_ starts at
// 0 × 0 until the box width is known.
AboutBox::AboutBox(Random& random, const std::filesystem::path& soundFile, QWidget* parent)
    : QDialog(parent), random_(random), frameWidth_(frameWidthOf(*style())),
      stripHeight_(frameWidth_ + captionHeightOf(*style())), fire_(0, 0), sound_(soundFile)
{
    setObjectName(QStringLiteral("1007"));
    setWindowTitle(QString());
    setFont(dialogFont());
    const DialogUnits units(font());
    const QSize body = units.size(boxWidth, boxHeight);
    setFixedSize(body.width(), stripHeight_ + body.height());
    // This needs width(), so it must follow setFixedSize: a box 500 wide with frame 4 and caption
    // 18 gets a fire 472 × 28.
    fire_ = CaptionFire::forBox(width(), frameWidth_, captionHeightOf(*style()));

    strip_ = new CaptionStrip(*this);
    strip_->setGeometry(0, 0, width(), stripHeight_);
    auto* page = new QWidget(this);
    page->setGeometry(0, stripHeight_, body.width(), body.height());
    page->setFont(font());

    constexpr const char* context = "torvik::AboutBox";
    createControl(page, {T::groupBox, -1, "", 7, 7, 346, 202}, units, context);
    // The picture keeps its own size, centred in its place, whatever the
    // font makes of the dialog units.
    auto* picture = new QLabel(page);
    picture->setPixmap(QPixmap::fromImage(loadBitmap(aboutPictureBitmap)));
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(units.rect(13, 14, 333, 190));
    createControl(page, {T::label, -1, productLine, 13, 212, 262, 8}, units, context);
    const QByteArray address = makerWebAddress().toLatin1();
    auto* web = static_cast<QPushButton*>(
        createControl(page, {T::button, id::webAddress, address.constData(), 269, 238, 82, 14}, units, context));
    auto* cancel = static_cast<QPushButton*>(
        createControl(page, {T::button, id::cancel, QT_TRANSLATE_NOOP("torvik::AboutBox", "Cancel"), 269, 256, 82, 14},
                      units, context));
    cancel->setDefault(true);
    cancel->setFocus();
    // A page that cannot be opened is not reported.
    connect(web, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromUserInput(makerWebAddress())); });
    connect(cancel, &QPushButton::clicked, this, &AboutBox::reject);

    timer_.setInterval(captionFireMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &AboutBox::burn);
    timer_.start();
    sound_.play();
}

AboutBox::~AboutBox()
{
    timer_.stop();
    sound_.stop();
}

void AboutBox::burn()
{
    fire_.step(random_);
    strip_->repaint();
}

// The result code is the Cancel control's identifier, 2.
void AboutBox::reject() { done(id::cancel); }

void AboutBox::done(int code)
{
    timer_.stop();
    sound_.stop();
    QDialog::done(code);
}

} // namespace torvik
