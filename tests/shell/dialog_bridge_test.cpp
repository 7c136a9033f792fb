#include "shell/dialog_bridge.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "runtime/thread_check.hpp"

namespace vantle::shell {
namespace {

using json::Json;

// The message dialog the bridge opened last, or nullptr.
GtkWidget* open_message_dialog() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

class DialogBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        // This thread plays the GTK main thread here.
        runtime::main_thread().bind_to_current();
    }
    void TearDown() override { runtime::main_thread().unbind(); }
    // Opens a message dialog through the bridge; answers land in answers_.
    GtkWidget* open_message() {
        auto bridge = dialog_bridge(std::make_shared<bridges::ScopeStore>());
        for (const auto& op : bridge.ops)
            if (op.name == "message") {
                bridges::BridgeCall call{"main",
                                         {true, ""},
                                         std::nullopt,
                                         Json{{"message", "移除这本书？"}, {"cancelLabel", "取消"}},
                                         nullptr,
                                         nullptr,
                                         {}};
                op.run(std::move(call), [this](IpcResult r) { answers_.push_back(std::move(r)); });
            }
        while (gtk_events_pending()) gtk_main_iteration();
        return open_message_dialog();
    }
    std::vector<IpcResult> answers_;
};

TEST_F(DialogBridgeTest, AMessageDialogAnswersOnceWhetherAnsweredOrDestroyed) {
    GtkWidget* dialog = open_message();
    ASSERT_NE(dialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(std::get<Json>(*answers_[0]), Json(true));

    // Destroyed without a response (its parent went, say): the page still hears "no".
    dialog = open_message();
    ASSERT_NE(dialog, nullptr);
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(std::get<Json>(*answers_[1]), Json(false));
}

}  // namespace
}  // namespace vantle::shell
