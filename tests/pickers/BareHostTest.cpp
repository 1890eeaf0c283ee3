// A host that is no Qt program: the picker makes a widget application for
// the call, reports its failure through it, and removes it again.
#include "hwt/DynamicLibrary.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using F2WindowsFn = void (*)(HwtVariant *, const HwtVariant *, const HwtVariant *, const HwtVariant *);

TEST(BareHost, FailureIsReportedAndTheApplicationGoesAway)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // Records the box and whether an application was up to show it.
    bool appDuringBox = false;
    struct Probe : hwt::ui::RecordingBackend {
        bool *seen;
        hwt::ui::Answer showMessage(QWidget *p, hwt::ui::MessageKind k, hwt::ui::Buttons b, const QString &t) override
        {
            *seen = QCoreApplication::instance() != nullptr;
            return RecordingBackend::showMessage(p, k, b, t);
        }
    } probe;
    probe.seen = &appDuringBox;
    hwt::ui::ScopedBackend probing(probe);

    hwt::DynamicLibrary library(FINDWINDOW_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
    auto entry = library.entry<F2WindowsFn>("F2Windows");
    ASSERT_NE(entry, nullptr);
    hwt::Variant result;
    const hwt::Variant notAnArray("wang");
    const hwt::Variant titles = hwt::Variant::arrayOf({"Code", "Name"});
    entry(result.raw(), notAnArray.raw(), notAnArray.raw(), titles.raw());

    EXPECT_TRUE(result.isEmpty());
    ASSERT_EQ(probe.messages.size(), 1u);
    EXPECT_TRUE(probe.messages[0].text.contains("The context argument is not an array."));
    EXPECT_TRUE(appDuringBox);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
