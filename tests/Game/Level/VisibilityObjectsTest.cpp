// The objects that switch what is seen: the portal object marking the visibility graph's portals
// built from it, and the visibility toggler showing, hiding and toggling its links; their saved
// records and the registry's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConsoleSdk/MemoryMap.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Land/EngineVisGraph.h"
#include "Engine/World/GameMessage.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Level/PortalObject.h"
#include "Game/Level/VisToggler.h"
#include "Include/ThreadSafe.h"
#include "support/SaveRoundTrip.h"

namespace leveltest {
namespace {
namespace visibilityobjectstest_cpp {

using testsupport::SavedField;

class VisibilityObjectsTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        // In console memory, as the graph's portals are: the graph names them by console address.
        portals = static_cast<Portal*>(ThreadSafeMalloc(3 * sizeof(Portal)));
        for (int i = 0; i < 3; ++i) {
            portals[i] = Portal{};
            portals[i].m_usFlags = 0x40;  // a bit of the graph's own, left alone
        }
    }
    void TearDown() override {
        ThreadSafeFree(portals);
        LevelObjectTest::TearDown();
    }
    PortalObject* MakePortal(int startState) {
        const int row = Row(PortalObject::kClassId);
        SetParam(row, PortalDef::StartState, startState);
        auto* p = Put<PortalObject>(row, VECTOR3D());
        EXPECT_EQ(p->Initialize(nullptr), 0);
        return p;
    }
    // What the graph sends for each portal it builds from the object.
    static void Report(PortalObject* p, Portal* portal) {
        struct {
            GameMessage header;
            uint32_t data;
        } message{GameMessage(EngineVisGraph::kPortalCreatedMessage, nullptr),
                  sdk::PointerToConsoleAddress(portal)};
        g_pMessage->Message(nullptr, p->GetEngineObject(), &message.header, 16, 7);
    }
    static void Send(QFLObject* to, unsigned int number) {
        g_pMessage->SendMessage(nullptr, to->GetEngineObject(), static_cast<int>(number), nullptr);
    }
    static bool Marked(const Portal& p) { return (p.m_usFlags & PortalObject::kPortalDisabled) != 0; }

    VisToggler* MakeToggler(std::vector<Listener*> links) {
        auto* t = Put<VisToggler>(Row(VisToggler::kClassId), VECTOR3D());
        for (Listener* l : links) Link(t, l);
        EXPECT_EQ(t->Initialize(nullptr), 0);
        return t;
    }
    Listener* Shown(bool shown) {
        Listener* l = Listen();
        l->GetEngineObject()->Show(shown);
        return l;
    }

    Portal* portals = nullptr;
};

// A portal object that starts disabled marks both of its portals as the graph reports them, and
// a third report takes the second's place; the graph's own bits stay.
TEST_F(VisibilityObjectsTest, ADisabledPortalMarksItsPortalsAsTheyAreReported) {
    PortalObject* p = MakePortal(1);
    EXPECT_FALSE(p->IsEnabled());
    Report(p, &portals[0]);
    Report(p, &portals[1]);
    EXPECT_EQ(p->GetPortal(0), &portals[0]);
    EXPECT_EQ(p->GetPortal(1), &portals[1]);
    EXPECT_TRUE(Marked(portals[0]));
    EXPECT_TRUE(Marked(portals[1]));
    EXPECT_EQ(portals[0].m_usFlags & 0x40, 0x40);
    Report(p, &portals[2]);
    EXPECT_EQ(p->GetPortal(0), &portals[0]);
    EXPECT_EQ(p->GetPortal(1), &portals[2]);
    Send(p, 4);  // the registry's Enable
    EXPECT_TRUE(p->IsEnabled());
    EXPECT_FALSE(Marked(portals[0]));
    EXPECT_FALSE(Marked(portals[2]));
    EXPECT_EQ(portals[2].m_usFlags, 0x40);
    Send(p, 5);
    EXPECT_TRUE(Marked(portals[0]));
    EXPECT_TRUE(Marked(portals[2]));
}

// Enabled before the graph has reported anything, only the flag changes and the portals come in
// unmarked; a report too short to carry a portal is passed over.
TEST_F(VisibilityObjectsTest, EnableBeforeAnyReportOnlyChangesTheFlag) {
    PortalObject* p = MakePortal(1);
    Send(p, 4);
    EXPECT_TRUE(p->IsEnabled());
    Report(p, &portals[0]);
    EXPECT_FALSE(Marked(portals[0]));
    GameMessage bare(EngineVisGraph::kPortalCreatedMessage, nullptr);
    g_pMessage->Message(nullptr, p->GetEngineObject(), &bare, sizeof bare, 7);
    EXPECT_EQ(p->GetPortal(1), nullptr);
}

// The portal object keeps only its flags, in the minimal record.
TEST_F(VisibilityObjectsTest, APortalObjectKeepsItsFlagsInTheMinimalRecord) {
    PortalObject* p = MakePortal(1);
    EXPECT_EQ(p->RestoreMethod(), QFLObject::kRestoreAsLevelMinimal);
    std::vector<unsigned char> buffer(16);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(p->SaveMinimal(&out), 0);
    EXPECT_EQ(out.BytesWritten(), 4u);
    PortalObject* loaded = MakePortal(0);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(loaded->LoadMinimal(&in), 0);
    EXPECT_FALSE(loaded->IsEnabled());
    Report(loaded, &portals[0]);
    EXPECT_TRUE(Marked(portals[0])) << "portals reported after the load are marked";
}

// Hide over two shown objects hides both and records hidden; Show shows them again. A link to an
// object that is gone is passed over.
TEST_F(VisibilityObjectsTest, ATogglerShowsAndHidesEveryLinkedObject) {
    Listener* a = Shown(true);
    Listener* b = Shown(true);
    Listener* gone = Shown(true);
    VisToggler* t = MakeToggler({a, gone, b});
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreAsLevel);
    g_Land.DisassociateObjectFromLayers(gone->GetEngineObject());
    gone->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
    gone->GetEngineObject()->Free();
    Send(t, 2);  // Hide
    EXPECT_EQ(t->GetVisibility(), VisToggler::kHidden);
    EXPECT_FALSE(a->GetEngineObject()->IsVisible());
    EXPECT_FALSE(b->GetEngineObject()->IsVisible());
    EXPECT_EQ(t->GetEngineObject()->GetLinks().GetCount(), 2) << "the dead link dropped";
    EXPECT_EQ(t->RestoreMethod(), QFLObject::kRestoreFull);
    a->GetEngineObject()->Show(true);
    t->PostRun();
    EXPECT_FALSE(a->GetEngineObject()->IsVisible()) << "its decision applied again";
    Send(t, 1);
    EXPECT_TRUE(a->GetEngineObject()->IsVisible());
    EXPECT_TRUE(b->GetEngineObject()->IsVisible());
}

// A toggle over one shown and one hidden object swaps them, reports the mix and records the state
// of the first.
TEST_F(VisibilityObjectsTest, AToggleOverMixedObjectsSwapsThemAndReportsTheMix) {
    Listener* a = Shown(true);
    Listener* b = Shown(false);
    VisToggler* t = MakeToggler({a, b});
    ErrorSink::Clear();
    Send(t, 3);
    EXPECT_FALSE(a->GetEngineObject()->IsVisible());
    EXPECT_TRUE(b->GetEngineObject()->IsVisible());
    EXPECT_EQ(t->GetVisibility(), VisToggler::kHidden);
    const std::vector<std::string> errors = ErrorSink::Take();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("Vis Toggler: Mix 'n Match Visible/Invisible, LOAD/SAVE won't work!") !=
               std::string::npos;
    }));
    ErrorSink::Clear();
    Send(t, 3);
    Send(t, 3);
    Listener* c = Shown(false);
    VisToggler* same = MakeToggler({c});
    Send(same, 3);
    EXPECT_EQ(same->GetVisibility(), VisToggler::kShown);
    EXPECT_TRUE(c->GetEngineObject()->IsVisible());
}

TEST_F(VisibilityObjectsTest, ATogglerComesBackFromItsSavedRecord) {
    VisToggler* fresh = MakeToggler({});
    testsupport::ExpectSaveRoundTrip(*fresh, {SavedField::Int("visibility", VisToggler::kHidden)});
}

// A saved game with a toggler that hid its objects hides them again once the level is loaded.
TEST_F(VisibilityObjectsTest, ALoadedHiddenTogglerHidesItsObjectsAfterTheLoad) {
    Listener* a = Shown(true);
    VisToggler* t = MakeToggler({a});
    const unsigned char record[4] = {VisToggler::kHidden, 0, 0, 0};
    DataResource in(eDataResourceRead, 0, const_cast<unsigned char*>(record), sizeof record, false);
    ASSERT_EQ(t->Load(&in), 0);
    EXPECT_TRUE(a->GetEngineObject()->IsVisible()) << "applied at the end of the frame";
    t->PostRun();
    EXPECT_FALSE(a->GetEngineObject()->IsVisible());
}

TEST(VisibilityObjectsDefinitionsTest, TheRowsCarryTheirDefaults) {
    const struct {
        unsigned int classId;
        int index;
        unsigned int value;
    } cases[] = {
        {PortalDef::kClassId, PortalDef::StartState, 0},
        {PortalDef::kClassId, PortalDef::EnabledMessage, 4},
        {PortalDef::kClassId, PortalDef::DisableMessage, 5},
        {VisibilityTogglerDef::kClassId, VisibilityTogglerDef::MsgShow, 1},
        {VisibilityTogglerDef::kClassId, VisibilityTogglerDef::MsgHide, 2},
        {VisibilityTogglerDef::kClassId, VisibilityTogglerDef::MsgToggle, 3},
    };
    for (const auto& c : cases) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(c.classId), c.index);
        ASSERT_NE(p, nullptr) << c.index;
        EXPECT_EQ(p->uiDefault, c.value) << p->pszKey;
    }
    const ObjParam* start = GetObjParam(FindObjectDefinition(PortalDef::kClassId), PortalDef::StartState);
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start->pszChoices, "Enabled, Disabled");
}

}  // namespace visibilityobjectstest_cpp
}  // namespace
}  // namespace leveltest
