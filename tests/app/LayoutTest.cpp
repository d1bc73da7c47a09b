// The window at the font DPI and scale it runs with (QT_FONT_DPI, QT_SCALE_FACTOR, Xft.dpi are
// read at start-up, so CMake runs this executable once per setting): every visible control has
// room for its size hint, none overlaps another, and all texts share one point size.
#include <QFontInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "WindowFixture.h"
#include "app/StyleManager.h"

namespace kestrune::test {
namespace {

class LayoutTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(TStyleManager::TrySetStyle("Carbon", false));  // as the program starts
    }
    void TearDown() override {
        qApp->setStyleSheet({});
        WindowTest::TearDown();
    }
    std::vector<QWidget*> Controls(const TForm1& form) {
        std::vector<QWidget*> controls;
        for (QWidget* c : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && c != form.Bevel1) controls.push_back(c);
        return controls;
    }
};

// Runs at the setting its ctest entry names, not silently at the default.
TEST_F(LayoutTest, RunsAtTheFontDpiItWasGiven) {
    auto form = Show();
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        EXPECT_EQ(form->logicalDpiY(), qEnvironmentVariableIntValue("QT_FONT_DPI"));
    }
    if (qEnvironmentVariableIsSet("KESTRUNE_EXPECTED_DPI")) {
        EXPECT_EQ(form->logicalDpiY(), qEnvironmentVariableIntValue("KESTRUNE_EXPECTED_DPI"));
    }
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_DOUBLE_EQ(form->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
}

TEST_F(LayoutTest, EveryControlHasRoomForItsSizeHint) {
    auto form = Show();
    const std::vector<QWidget*> controls = Controls(*form);
    ASSERT_EQ(controls.size(), 15u);  // the design's 13, the detection choice and the code page's note
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString());
        const QSize hint = c->sizeHint();
        ASSERT_TRUE(hint.isValid());
        EXPECT_LE(hint.height(), c->height());
        if (const auto* edit = qobject_cast<QLineEdit*>(c)) {
            // An edit's width hint is a wish for 17 characters; its own text must fit.
            EXPECT_LE(edit->minimumSizeHint().width() + edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
        } else {
            EXPECT_LE(hint.width(), c->width());
        }
        EXPECT_TRUE(form->Bevel1->geometry().contains(c->geometry()) || c->y() > form->Bevel1->geometry().bottom());
        EXPECT_TRUE(form->rect().contains(c->geometry()));
    }
    // A radio button's row is wider than its text; what it shows must not meet the next control.
    const auto shown = [](const QWidget* c) {
        return qobject_cast<const QRadioButton*>(c) ? QRect(c->pos(), c->sizeHint()) : c->geometry();
    };
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(shown(controls[i]).intersects(shown(controls[j])))
                << controls[i]->objectName().toStdString() << " overlaps " << controls[j]->objectName().toStdString();
}

// One point size for every text: the labels as large as the edits', buttons' and boxes' texts.
TEST_F(LayoutTest, AllTextsShareOnePointSize) {
    auto form = Show();
    const int pixels = QFontInfo(form->font()).pixelSize();
    EXPECT_EQ(pixels, int(std::lround(8.25 * form->logicalDpiY() / 72)));
    for (QWidget* c : Controls(*form)) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_EQ(QFontInfo(c->font()).pixelSize(), pixels);
        EXPECT_DOUBLE_EQ(c->font().pointSizeF(), 8.25);
    }
}

}  // namespace
}  // namespace kestrune::test
