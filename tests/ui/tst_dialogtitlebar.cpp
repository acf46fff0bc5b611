// Our own title bar for dialogs on compositors that leave decorations to the
// client: it must sit above the dialog's content (never over it), span the
// dialog as it resizes, and its button must close the dialog as the window's
// own close would.
#include "ui/DialogTitleBar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The lowest top edge of the dialog's laid-out children other than the bar.
int contentTop(QDialog &dialog, const DialogTitleBar *bar)
{
    int top = dialog.height();
    for (QWidget *child : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != bar && child->isVisible())
            top = std::min(top, child->geometry().top());
    }
    return top;
}

} // namespace

class TestDialogTitleBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sitsAboveTheContent_data()
    {
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("a dialog of fixed size") << false;
        QTest::newRow("a message box") << true;
    }

    void sitsAboveTheContent()
    {
        QFETCH(bool, messageBox);
        std::unique_ptr<QDialog> dialog;
        if (messageBox) {
            dialog = std::make_unique<QMessageBox>(QMessageBox::Warning, u"Velkarin"_s, u"The token was not cleared."_s,
                                                   QMessageBox::Ok);
        } else {
            dialog = std::make_unique<QDialog>();
            dialog->setWindowTitle(u"Velkarin"_s);
            auto *layout = new QVBoxLayout(dialog.get());
            layout->addWidget(new QLabel(u"GitHub Personal Access Token"_s));
            layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel));
            layout->setSizeConstraint(QLayout::SetFixedSize);
        }
        auto *bar = new DialogTitleBar(dialog.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), dialog->width());
        QVERIFY2(contentTop(*dialog, bar) >= bar->height(),
                 qPrintable(u"content at y=%1 under a bar %2 high"_s.arg(contentTop(*dialog, bar)).arg(bar->height())));
        // Every child fits inside the dialog: the bar's height was added to it, not taken from the content.
        for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY(!child->isVisible() || dialog->rect().contains(child->geometry()));
    }

    void followsTheDialogsWidth()
    {
        QDialog dialog;
        auto *bar = new DialogTitleBar(&dialog);
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(460, 200);
        QTRY_COMPARE(bar->width(), 460);
        auto *close = bar->findChild<QAbstractButton *>();
        QVERIFY(close);
        QVERIFY2(close->geometry().right() < 460 && close->geometry().left() > 460 - 60,
                 "the close button stays at the right end");
    }

    void closeButtonRejectsTheDialog()
    {
        QDialog dialog;
        auto *bar = new DialogTitleBar(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy finished(&dialog, &QDialog::finished);
        auto *close = bar->findChild<QAbstractButton *>();
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), u"Close"_s);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestDialogTitleBar)
#include "tst_dialogtitlebar.moc"
