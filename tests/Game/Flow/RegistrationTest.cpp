#include <gtest/gtest.h>

#include "Engine/Core/EngineQFL.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Effects/WarpEffect.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/Npc/DurnleyNpc.h"

namespace {
namespace registrationtest_cpp {

TEST(RegistrationTest, FunctionsAndTheTypeWord) {
    EXPECT_EQ(TalvoDllGetID(), 1u);
    EXPECT_EQ((TalvoDllGetID() << 16) + 14, 0x1000Eu);  // "Player"
    EXPECT_EQ(TalvoDllType(), 0x80000103u);
    EXPECT_EQ(GetObjectDefInterface(), &g_ObjectDefinitionInterface);
    EXPECT_EQ(GetObjectDefInterface()->iCount, 387);
    EXPECT_EQ(GetMessageInterface()->iCount, 54);
    EXPECT_EQ(GetObjTypeInterface()->iCount, 19);
    EXPECT_EQ(GetLandTypeInterface()->iCount, 192);
    EXPECT_EQ(GetBaseQFLInterface(), &g_BaseQFLInterface);
    EXPECT_EQ(g_BaseQFLInterface.GetPrimaryQFLInterface(), &qfl);
    EXPECT_EQ(BaseQFLInterface().GetPrimaryQFLInterface(), nullptr);
    EXPECT_TRUE(g_BaseQFLInterface.IsFlushable());
    int module = 0;
    EXPECT_EQ(DllMain(&module, 1, nullptr), 1);
    EXPECT_EQ(hinstDll, &module);
}

TEST(RegistrationTest, TheEngineMakesGameObjectsThroughTheRegisteredLibrary) {
    RegisterGameLibrary();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    EXPECT_STREQ(g_Templatedb.GetDefinition(0x1002B)->pszName, "Door");
    EXPECT_EQ(g_Templatedb.GetDefinition(0x10184), nullptr);
    EXPECT_STREQ(g_Templatedb.GetDefinition(0)->pszName, "<invalid>");

    Object* object = g_ObjectManager.NewObject();
    EXPECT_EQ(object->CreateQFLObject(0x10104, true, nullptr), 0);
    auto* warp = dynamic_cast<WarpEffect*>(object->GetQFLObject());
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->GetEngineObject(), object);
    EXPECT_EQ(g_QFLHandler.GetObjectSize(0x10104), static_cast<int>(sizeof(WarpEffect)));
    EXPECT_EQ(g_QFLHandler.GetObjectSize(0x1015A), static_cast<int>(sizeof(DurnleyNpc)));
    EXPECT_EQ(object->CreateQFLObject(0x20001, true, nullptr), -18);  // no such library
    EXPECT_EQ(object->GetQFLObject(), warp);                          // left as it was
    object->DestroyQFLObject();
    EXPECT_TRUE(object->HasNullQFLObject());
    g_ObjectManager.FreeObject(object);
}

TEST(QFLGlobalsTest, NpcListKeepsOnlyGroundEnemiesAndGrowsAsSaid) {
    Object* npcs[40];
    for (Object*& o : npcs) {
        o = g_ObjectManager.NewObject();
        o->SetObjectType(7);
    }
    Object* item = g_ObjectManager.NewObject();
    item->SetObjectType(10);
    NPCArray& list = g_QFLGlobals.m_NPCList;
    EXPECT_EQ(list.Add(item), -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add(npcs[0]), 0);
    EXPECT_EQ(list.Capacity(), 36);
    for (int i = 1; i < 35; ++i) list.Add(npcs[i]);
    EXPECT_EQ(list.Capacity(), 36);
    list.Add(npcs[35]);  // the 36th would fill it
    EXPECT_EQ(list.Capacity(), 72);

    EXPECT_TRUE(list.Remove(npcs[1]));
    EXPECT_EQ(list.Get(0), npcs[0]);
    EXPECT_EQ(list.Get(1), npcs[2]);
    EXPECT_FALSE(list.Remove(item));
    g_QFLGlobals.Destroy();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(QFLGlobalsTest, ClassificationHelpers) {
    _lightparaminfo info = {-7, -7, -7, -7, -7, -7, -7};
    EXPECT_FALSE(IsObjectLight(0x10005, &info));
    EXPECT_EQ(info.iKind, -7);
    EXPECT_TRUE(IsObjectLight(0x1002D, nullptr));
    EXPECT_TRUE(IsObjectLight(0x1002D, &info));
    EXPECT_EQ(info.iKind, 5);
    EXPECT_EQ(info.iStartRadius, 2);
    EXPECT_EQ(info.iEndRadius, 3);
    EXPECT_EQ(info.iLength, 4);
    EXPECT_EQ(info.iRadius, -7);  // a spot light has no plain radius
    _lightparaminfo point = {-7, -7, -7, -7, -7, -7, -7};
    EXPECT_TRUE(IsObjectLight(0x1000B, &point));
    EXPECT_EQ(point.iKind, 2);
    EXPECT_EQ(point.iRadius, 2);
    EXPECT_EQ(point.iLength, -7);
    EXPECT_TRUE(IsObjectPortal(0x10108));
    EXPECT_FALSE(IsObjectPortal(0x10140));
    EXPECT_TRUE(IsObjectMoveNode(0x10140));
}

}  // namespace registrationtest_cpp
}  // namespace
