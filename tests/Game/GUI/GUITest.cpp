// The GUI element tree: set-up from templates, the update walk and its removals, fades, focus and
// command routing, alignment and clipping, and the interface services they stand on.
#include <cmath>

#include "Engine/Debug/ServiceTrace.h"
#include "GUITestSupport.h"

namespace {
namespace guitest_cpp {

using guitest::GUITest;
using D = GUI::CommonDef;

// An element whose update returns what the test asks and that counts its updates and deletion.
class Probe : public GUI {
public:
    explicit Probe(int* deleted = nullptr, int templateId = -1) : GUI(templateId), m_pDeleted(deleted) {}
    ~Probe() override {
        if (m_pDeleted) ++*m_pDeleted;
    }
    int Update() override {
        ++updates;
        return result;
    }
    bool CanGetFocus() const override { return focusable; }
    bool ProcessInput(int command) override {
        commands.push_back(command);
        return GUI::ProcessInput(command);
    }

    int updates = 0;
    int result = 0;
    bool focusable = true;
    std::vector<int> commands;

private:
    int* m_pDeleted;
};

TEST_F(GUITest, TemplateGivesPixelsAlignmentFocusAndTheFullScreenTest) {
    const int row = Screen(TextButtonDef::kClassId, 10.0f, 25.0f, 50.0f, 50.0f);
    SetParam(row, D::XAlign, 2);
    SetParam(row, D::YAlign, 3);
    SetParam(row, D::ChangeFocusAxis, 0);
    SetParam(row, D::WrapFocus, 0);
    GUI element(row);
    EXPECT_FLOAT_EQ(element.GetPosition().x, 64.0f);
    EXPECT_FLOAT_EQ(element.GetPosition().y, 112.0f);
    EXPECT_FLOAT_EQ(element.GetSize().x, 320.0f);
    EXPECT_FLOAT_EQ(element.GetSize().y, 224.0f);
    EXPECT_EQ(element.GetAlignmentX(), eGUIAlignCenter);
    EXPECT_EQ(element.GetAlignmentY(), eGUIAlignRight);
    EXPECT_EQ(element.GetFocusAxis(), 0);
    EXPECT_FALSE(element.GetWrapFocus());
    EXPECT_EQ(element.GetStatus(), eGUIActive);
    EXPECT_EQ(element.GetPrevStatus(), eGUIHidden);
    EXPECT_FALSE(element.IsFullscreen());

    struct Case {
        float transparency;
        bool full;
    };
    for (const Case c : {Case{0.0f, true}, Case{100.0f, false}}) {
        GUI whole(Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 100.0f, 100.0f, c.transparency));
        EXPECT_EQ(whole.IsFullscreen(), c.full) << c.transparency;
    }

    // No template: the whole display. A template id that names none keeps the defaults.
    GUI plain(-1);
    EXPECT_FLOAT_EQ(plain.GetSize().x, 640.0f);
    EXPECT_FLOAT_EQ(plain.GetSize().y, 448.0f);
    ErrorSink::Clear();
    GUI bad(100000);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"GUI has no template object!"});
    EXPECT_EQ(bad.GetStatus(), eGUIActive);
}

TEST_F(GUITest, AnElementMadeBeforeTheDisplayHasAZeroSizeAndSaysSo) {
    g_pDisplay = nullptr;
    GUI early(-1);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"GUI must be initialized after display!"});
    EXPECT_FLOAT_EQ(early.GetSize().x, 0.0f);
    EXPECT_FLOAT_EQ(early.GetAlpha(), 1.0f);
    EXPECT_EQ(early.GetFocusedIndex(), -1);
    EXPECT_EQ(GUI::PercXToPx(50.0f), 0.0f);
}

TEST_F(GUITest, AnEndedChildGoesInItsFrameAndTheChildrenBelowWaitForTheNext) {
    GUI root(-1);
    int deleted = 0;
    auto* bottom = new Probe();
    auto* ending = new Probe(&deleted);
    auto* top = new Probe();
    root.Add(bottom);
    root.Add(ending);
    root.Add(top);
    ending->result = 1;
    EXPECT_EQ(root.UpdateAll(), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(root.GetNumChildren(), 2);
    EXPECT_EQ(top->updates, 1);
    EXPECT_EQ(bottom->updates, 0) << "the visit stops at the child that ended";
    root.UpdateAll();
    EXPECT_EQ(bottom->updates, 1);

    // Paused children are not updated; status Ended removes a child as 1 does; 3 empties the parent.
    bottom->PauseGUI();
    root.UpdateAll();
    EXPECT_EQ(bottom->updates, 1);
    bottom->UnpauseGUI();
    EXPECT_EQ(bottom->GetStatus(), eGUIActive);
    top->SetStatus(eGUIEnded);
    root.UpdateAll();
    EXPECT_EQ(root.GetNumChildren(), 1);
    auto* clearing = new Probe();
    root.Add(clearing);
    clearing->result = 3;
    root.UpdateAll();
    EXPECT_EQ(root.GetNumChildren(), 0);
}

TEST_F(GUITest, AFadeStepsByTheGameTimeAndEndsOnTheUpdateThatWouldPassItsTarget) {
    GUI parent(-1);
    auto* child = new GUI(-1);
    parent.Add(child);
    parent.StartFade(0.0f, 0.25f);
    for (const float expected : {0.75f, 0.5f, 0.25f, 0.0f}) {
        parent.UpdateAll();
        EXPECT_FLOAT_EQ(parent.GetAlpha(), expected);
        EXPECT_FLOAT_EQ(child->GetAlpha(), expected);
        EXPECT_TRUE(parent.IsFading());
    }
    parent.UpdateAll();
    EXPECT_FALSE(parent.IsFading());
    EXPECT_FLOAT_EQ(parent.GetAlpha(), 0.0f);

    // A fade of no time sets the target at once, never a rate of 0/0.
    parent.StartFade(0.0f, 0.0f);
    parent.StartFade(0.6f, 0.0f);
    EXPECT_FLOAT_EQ(child->GetAlpha(), 0.6f);
    EXPECT_FALSE(parent.IsFading());
    parent.UpdateAll();
    EXPECT_FLOAT_EQ(child->GetAlpha(), 0.6f);
    // A fade past the bounds stops at them.
    parent.StartFade(3.0f, 0.125f);
    parent.UpdateAll();
    EXPECT_FLOAT_EQ(parent.GetAlpha(), 1.0f);
    EXPECT_FALSE(parent.IsFading());
}

TEST_F(GUITest, FocusMovesOverTheChildrenThatCanTakeItAndWrapsWhenAsked) {
    GUI menu(Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 50.0f, 50.0f));
    Probe* items[4];
    for (Probe*& p : items) {
        p = new Probe();
        menu.Add(p);
    }
    items[1]->SetStatus(eGUIInactive);
    items[2]->SetStatus(eGUIHidden);
    EXPECT_FALSE(menu.SetFocus(1));
    EXPECT_FALSE(menu.SetFocus(2));
    EXPECT_EQ(menu.FocusFirstActive(), 0);
    EXPECT_EQ(items[0]->GetStatus(), eGUIFocused);
    bool wrapped = true;
    EXPECT_TRUE(menu.FocusNext(&wrapped));
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(menu.GetFocusedIndex(), 3);
    EXPECT_EQ(items[0]->GetStatus(), eGUIActive);
    EXPECT_TRUE(menu.FocusNext(&wrapped));
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(menu.GetFocusedIndex(), 0);
    EXPECT_TRUE(menu.FocusPrev(&wrapped));
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(menu.GetFocusedIndex(), 3);

    // Wrap off: the search stops at either end.
    const int noWrap = Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 50.0f, 50.0f);
    SetParam(noWrap, D::WrapFocus, 0);
    GUI strict(noWrap);
    auto* c = new Probe();
    auto* d = new Probe();
    strict.Add(c);
    strict.Add(d);
    EXPECT_TRUE(strict.SetFocus(1));
    EXPECT_FALSE(strict.FocusNext(&wrapped));
    EXPECT_EQ(strict.GetFocusedIndex(), 1);
    EXPECT_TRUE(strict.FocusPrev(&wrapped));
    EXPECT_FALSE(strict.FocusPrev(&wrapped));
    EXPECT_EQ(strict.GetFocusedIndex(), 0);

    // From no focus: FocusPrev wraps to the last child; with none able to take it one pass fails.
    GUI none(-1);
    auto* e = new Probe();
    auto* f = new Probe();
    none.Add(e);
    none.Add(f);
    EXPECT_TRUE(none.FocusPrev(&wrapped));
    EXPECT_EQ(none.GetFocusedIndex(), 1);
    GUI blocked(-1);
    for (int i = 0; i < 3; ++i) {
        auto* p = new Probe();
        p->focusable = false;
        blocked.Add(p);
    }
    EXPECT_FALSE(blocked.FocusNext(&wrapped));
    GUI empty(-1);
    EXPECT_FALSE(empty.FocusNext(&wrapped));
}

TEST_F(GUITest, FocusCommandsFollowTheAxisAndTheRestGoToTheFocusedChild) {
    const int sound = 0x00180005;
    SetParam(ui, UserInterfacePropertiesDef::GUIChangeFocusSound, sound);
    SetParam(ui, UserInterfacePropertiesDef::GUISelectSound, sound + 1);
    GUI menu(Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 50.0f, 50.0f));
    auto* only = new Probe();
    auto* dim = new Probe();
    menu.Add(only);
    menu.Add(dim);
    dim->SetStatus(eGUIInactive);
    ASSERT_TRUE(menu.SetFocus(0));

    ASSERT_NE(Interface::GetUITemplate(), nullptr);
    ServiceTrace::Start();
    EXPECT_TRUE(menu.ProcessInput(eGUICmdDown));
    ServiceTrace::Stop();
    EXPECT_EQ(menu.GetFocusedIndex(), 0) << "the one focusable child keeps the focus";
    EXPECT_EQ(ServiceTrace::Entries(),
              std::vector<std::string>{"SoundDataBase::Play " + std::to_string(sound)});
    EXPECT_TRUE(only->commands.empty());

    ServiceTrace::Start();
    menu.ProcessInput(eGUICmdSelect);
    menu.ProcessInput(eGUICmdLeft);
    ServiceTrace::Stop();
    EXPECT_EQ(ServiceTrace::Entries(),
              std::vector<std::string>{"SoundDataBase::Play " + std::to_string(sound + 1)});
    EXPECT_EQ(only->commands, (std::vector<int>{eGUICmdSelect, eGUICmdLeft}));

    // An element without a template plays no sound; TryInputChangeFocus answers for the axis only.
    GUI bare(-1);
    bool wrapped = false;
    EXPECT_TRUE(bare.TryInputChangeFocus(eGUICmdUp, &wrapped));
    EXPECT_FALSE(bare.TryInputChangeFocus(eGUICmdRight, &wrapped));
    ServiceTrace::Start();
    bare.ProcessInput(eGUICmdDown);
    ServiceTrace::Stop();
    EXPECT_TRUE(ServiceTrace::Entries().empty());
}

TEST_F(GUITest, HidingAChildAsksEveryAncestorToSetUpAgain) {
    GUI root(-1);
    auto* screen = new GUI(-1);
    auto* child = new GUI(-1);
    root.Add(screen);
    screen->Add(child);
    root.SetupAll();
    ASSERT_TRUE(root.IsSetupComplete() && screen->IsSetupComplete() && child->IsSetupComplete());
    child->SetStatus(eGUIHidden);
    EXPECT_FALSE(screen->IsSetupComplete());
    EXPECT_FALSE(root.IsSetupComplete());
    EXPECT_TRUE(child->IsSetupComplete());
    root.SetupAll();
    child->SetStatus(eGUIHidden);
    EXPECT_TRUE(root.IsSetupComplete()) << "Hidden over Hidden asks nothing";
}

TEST_F(GUITest, AlignmentMovesTheElementWithItsChildrenInsideTheParent) {
    GUI parent({100.0f, 50.0f}, {200.0f, 101.0f}, -1);
    auto* element = new GUI({0.0f, 0.0f}, {50.0f, 20.0f}, -1);
    auto* grandchild = new GUI({5.0f, 5.0f}, {1.0f, 1.0f}, -1);
    element->Add(grandchild);
    parent.Add(element);
    struct Case {
        EGUIAlignment x, y;
        float ex, ey;
    };
    for (const Case c : {Case{eGUIAlignLeft, eGUIAlignLeft, 100.0f, 50.0f},
                         Case{eGUIAlignCenter, eGUIAlignCenter, 175.0f, 90.0f},
                         Case{eGUIAlignRight, eGUIAlignRight, 250.0f, 131.0f},
                         Case{eGUIAlignFixed, eGUIAlignFixed, 250.0f, 131.0f}}) {
        element->SetAlignment(c.x, c.y);
        element->AlignToParent(true, true);
        EXPECT_FLOAT_EQ(element->GetPosition().x, c.ex) << c.x;
        EXPECT_FLOAT_EQ(element->GetPosition().y, c.ey) << c.y;
    }
    EXPECT_FLOAT_EQ(grandchild->GetPosition().x, 255.0f);
    EXPECT_FLOAT_EQ(grandchild->GetPosition().y, 136.0f);

    element->SetPositionPercent({50.0f, 0.0f});
    EXPECT_FLOAT_EQ(element->GetPosition().x, 200.0f);
    EXPECT_FLOAT_EQ(element->GetPositionPercent().x, 50.0f);
    element->SetSizePercent({10.0f, 100.0f});
    EXPECT_FLOAT_EQ(element->GetSize().x, 20.0f);

    const GUIClipRect clip = grandchild->GetClipRect();
    EXPECT_FLOAT_EQ(clip.left, 205.0f);
    EXPECT_FLOAT_EQ(clip.right, 206.0f);
    GUI lone({10.0f, 10.0f}, {10.0f, 10.0f}, -1);
    lone.SetAlignment(eGUIAlignRight, eGUIAlignRight);
    lone.AlignToParent(true, true);
    EXPECT_FLOAT_EQ(lone.GetPosition().x, 10.0f) << "nothing moves without a parent";
}

TEST_F(GUITest, ScrollQueriesReadTheChildrenAgainstTheElement) {
    GUI list({0.0f, 100.0f}, {100.0f, 100.0f}, -1);
    list.Add(new GUI({0.0f, 100.0f}, {10.0f, 50.0f}, -1));
    list.Add(new GUI({0.0f, 150.0f}, {10.0f, 50.0f}, -1));
    EXPECT_FALSE(list.CanScrollUp());
    EXPECT_FALSE(list.CanScrollDown());
    EXPECT_EQ(list.GetScrollPercentage(), 100);
    list.Add(new GUI({0.0f, 200.0f}, {10.0f, 200.0f}, -1));
    EXPECT_TRUE(list.CanScrollDown());
    EXPECT_EQ(list.GetScrollPercentage(), 33);
    list.MoveChildrenBy({0.0f, -10.0f});
    EXPECT_TRUE(list.CanScrollUp());
    EXPECT_FLOAT_EQ(GUI::GetAccelScrollDistance(10.2f, 10.0f, 5.0f), 10.2f - 10.0f);
    EXPECT_NEAR(GUI::GetAccelScrollDistance(100.0f, 0.0f, 2.0f), 2.0f * (0.0625f + 0.000001f) * 100.0f,
                1e-3f);
}

TEST_F(GUITest, TheUITemplateIsLookedForOnceUntilTheIndexIsReset) {
    Interface::ResetUITemplateIndex();
    ServiceTrace::Start();
    ASSERT_NE(Interface::GetUITemplate(), nullptr);
    EXPECT_EQ(Interface::GetUITemplateIndex(), ui);
    Interface::GetUITemplate();
    ServiceTrace::Stop();
    int adds = 0, loads = 0;
    for (const std::string& e : ServiceTrace::Entries()) {
        adds += e.rfind("DatabaseManager::AddDatabaseFile", 0) == 0;
        loads += e == "DatabaseManager::LoadDatabases";
    }
    EXPECT_EQ(adds, 2);
    EXPECT_EQ(loads, 1);

    // Without the template: one search and one message, then nothing until the reset.
    g_Templatedb(ui)->SetClass(TextButtonDef::kClassId, 18);
    Interface::ResetUITemplateIndex();
    ErrorSink::Clear();
    ServiceTrace::Start();
    EXPECT_EQ(Interface::GetUITemplate(), nullptr);
    EXPECT_EQ(Interface::GetUITemplate(), nullptr);
    char text[256];
    EXPECT_FALSE(Interface::GetTextFromParam(UserInterfacePropertiesDef::QuitConfirmText, text));
    ServiceTrace::Stop();
    loads = 0;
    for (const std::string& e : ServiceTrace::Entries()) loads += e == "DatabaseManager::LoadDatabases";
    EXPECT_EQ(loads, 1);
    int messages = 0;
    for (const std::string& e : ErrorSink::Take()) messages += e == "No Interface Class Found!";
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(Interface::GetWhiteTexture(), nullptr);
    g_Templatedb(ui)->SetClass(UserInterfacePropertiesDef::kClassId, 4);
}

TEST_F(GUITest, TheWhiteTextureIsCachedWithAReferenceOfItsOwn) {
    Texture* first = Interface::GetWhiteTexture();
    ASSERT_EQ(first, white);
    const int afterFirst = white->GetReferenceCount();
    Texture* second = Interface::GetWhiteTexture();
    EXPECT_EQ(second, white);
    EXPECT_EQ(white->GetReferenceCount(), afterFirst + 1) << "the cached texture gains only the caller's";
    first->Release(0);
    second->Release(0);
    Interface::UnlockWhiteTexture();
    EXPECT_EQ(white->GetReferenceCount(), afterFirst - 2) << "the fetch's reference went with the cache";
    Interface::UnlockWhiteTexture();
    EXPECT_EQ(white->GetReferenceCount(), afterFirst - 2);

    // No white texture named: null, nothing cached.
    SetParam(ui, UserInterfacePropertiesDef::WhiteTexture, 0);
    EXPECT_EQ(Interface::GetWhiteTexture(), nullptr);
    SetParam(ui, UserInterfacePropertiesDef::WhiteTexture, static_cast<int>(white->GetID()));
    Texture* again = Interface::GetWhiteTexture();
    EXPECT_EQ(again, white);
    again->Release(0);
}

}  // namespace guitest_cpp
}  // namespace
