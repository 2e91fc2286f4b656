#include "app/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app_fixture.h"

// Every id of the menus and the id-only exports is in the table; an id is enabled exactly when
// something handles it. The frame's own commands are handled; the two Edit entries without an
// operation never are.
TEST_F(AppTest, CommandTableKnowsEveryIdAndEnablesHandledOnes) {
    const int ids[] = {32772, 32820, 32821, 32822, 32827, 32832, 32823, 32847, 32857, 32859, 32825, 32835,
                       32845, 32858, 32874, 32872, 32870, 32871, 57616, 57665, 32789, 32829, 32826, 32840,
                       32853, 32866, 32861, 32860, 32862, 32873, 32863, 32867, 32868, 32869, 59392, 59393,
                       32773, 32774, 32775, 32776, 32777, 32778, 32779, 32780, 32781, 32782, 32783, 32784,
                       32785, 32786, 32805, 32806, 32807, 32808, 32809, 32814, 32787, 32791, 32834, 32837,
                       32865, 32838, 57664, 32864, 32824, 32839, 32850, 32849, 33100, 33101,
                       // Undo, Redo, Align by feature points, Console, Next and Previous View, Legend
                       57643, 57644, 33150, 33151, 57680, 57681, 33152,
                       // Map distortion, Check feature points
                       33160, 33161};
    const CommandTable& table = app_->m_commands;
    EXPECT_EQ(table.Ids().size(), std::size(ids));
    for (int id : ids) {
        ASSERT_TRUE(table.IsKnown(id)) << id;
        EXPECT_EQ(table.IsEnabled(id), table.Find(id)->handler != nullptr) << id;
    }
    for (int id : {ID_IMPORT_OBJ, ID_IMPORT_FEATURE_POINTS, ID_EXPORT_FEATURE_POINTS, ID_EXPORT_OBJ,
                   ID_CROSSPARAM_CLEAR, ID_HELP_MODEL_INFO, ID_EXPORT_MORPHING, ID_EXPORT_MODEL1,
                   ID_EXPORT_MODEL2, ID_VIEW_POLY_COUNT})
        EXPECT_TRUE(table.IsEnabled(id)) << id;
    EXPECT_EQ(table.Find(ID_CROSSPARAM_CLUSTERING)->label, "Custering method");
    EXPECT_EQ(table.Find(ID_VIEW_ORBIT_PAN)->label, "Orbit and Pan\t Ctrl+R");
    // Every accelerator runs a known command, and no key is bound twice.
    std::set<std::string> keys;
    for (const Accelerator& a : CommandTable::Accelerators()) {
        EXPECT_TRUE(table.IsKnown(a.id)) << a.keys;
        EXPECT_TRUE(keys.insert(a.keys).second) << a.keys;
    }

    // Disabled or unknown: nothing runs.
    for (int id : {int{ID_EDIT_FIX_NORMALS}, int{ID_EDIT_FIND_NORMALS_MDPE}, 12345}) {
        EXPECT_FALSE(table.IsEnabled(id)) << id;
        EXPECT_FALSE(app_->Execute(id)) << id;
    }
    EXPECT_FALSE(app_->m_commands.SetHandler(12345, [](int) {}));
    app_->m_commands.SetHandler(ID_CROSSPARAM_CLUSTERING, nullptr);
    EXPECT_FALSE(app_->Execute(ID_CROSSPARAM_CLUSTERING));
    EXPECT_TRUE(host_.m_dialogs.empty());
}

TEST_F(AppTest, ViewCommandsGoToTheActiveViewFrameCommandsToNone) {
    std::vector<int> seen;
    app_->m_commands.SetHandler(ID_VIEW_BASE_DOMAIN, [&](int view) { seen.push_back(view); });
    app_->m_commands.SetHandler(ID_APP_ABOUT, [&](int view) { seen.push_back(view); });

    app_->Execute(ID_VIEW_BASE_DOMAIN);  // model 1's view is active at start
    frame().ActivateView(1);
    app_->Execute(ID_VIEW_BASE_DOMAIN);
    app_->Execute(ID_VIEW_BASE_DOMAIN, 0);  // a posted command names its view
    app_->Execute(ID_APP_ABOUT, 1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, -1}));
    EXPECT_EQ(host_.m_activePane, 1);

    // Setting a handler enables the command; clearing it disables it again.
    EXPECT_TRUE(app_->IsEnabled(ID_APP_ABOUT));
    app_->m_commands.SetHandler(ID_APP_ABOUT, nullptr);
    EXPECT_FALSE(app_->IsEnabled(ID_APP_ABOUT));
}

TEST(CommandTable, ToolbarOrder) {
    const std::vector<int> want = {ID_VIEW_TOP,
                                   ID_VIEW_BOTTOM,
                                   ID_VIEW_FRONT,
                                   ID_VIEW_BACK,
                                   ID_VIEW_LEFT,
                                   ID_VIEW_RIGHT,
                                   ID_VIEW_ISOMETRIC,
                                   0,
                                   ID_VIEW_DYNAMIC_ZOOM,
                                   ID_VIEW_ZOOM_IN,
                                   ID_VIEW_ZOOM_OUT,
                                   ID_VIEW_ZOOM_ALL,
                                   0,
                                   ID_VIEW_ZOOM_WINDOW,
                                   ID_VIEW_ORBIT_PAN,
                                   0,
                                   ID_VIEW_GLOBAL_AXIS,
                                   0,
                                   ID_VIEW_SHADING,
                                   ID_VIEW_PROFILE,
                                   ID_VIEW_MESH,
                                   ID_VIEW_NODE,
                                   ID_VIEW_NORMAL};
    EXPECT_EQ(CommandTable::ToolbarButtons(), want);
}
