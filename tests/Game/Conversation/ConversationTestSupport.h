// Conversations among stand-in members: characters that say a line's sections for a number of
// frames each, look where the handler turns them and answer its call; a camera that records what
// the handler asks of it; line templates and handlers made from rows of the game's definitions.
#pragma once

#include <memory>
#include <vector>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Character/GazeSystem.h"
#include "Game/Conversation/ConversationCamera.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Conversation/ConversationMember.h"
#include "Game/Conversation/LineOfDialog.h"
#include "Game/Conversation/Speech.h"
#include "support/GameObjectTestSupport.h"

namespace convtest {

using gametest::F;
using gametest::TemplateValues;

inline unsigned int g_uiClock = 1000;
inline unsigned int Clock() { return g_uiClock; }

// A character that speaks each section for `frames` of the handler's checks.
class Talker : public QFLObject, public ConversationMember {
public:
    explicit Talker(Object* o) : QFLObject(o) {}
    int PlayDialog(int line, int section) override {
        said.push_back({line, section});
        left = frames;
        return LineOfDialog::GetAnimAndSound(line, nullptr, nullptr, nullptr, section);
    }
    bool HasCurrentDialogFinished() override {
        if (left > 0) {
            --left;
            return false;
        }
        return true;
    }
    void StopDialog() override {
        left = 0;
        ++stops;
    }
    GazeSystem& GetGazeSystem() override { return gaze; }
    Speech& GetSpeech() override { return speech; }
    int GetJawChannel() const override { return -1; }
    int ReceiveMessage(Param_Message* m) override {
        const unsigned int value = m->message->GetMsgValue();
        if (value == ConversationHandler::kMsgReport) {
            const auto* call = static_cast<const ConversationCall*>(m->message);
            stands.push_back(VECTOR3D(call->stand[0], call->stand[1], call->stand[2]));
            centre = VECTOR3D(call->centre[0], call->centre[1], call->centre[2]);
            if (answers && handler) {
                GameMessage ready(ConversationHandler::kMsgReady, nullptr);
                g_pMessage->Message(m_pEngineObject, handler, &ready, sizeof ready, 7);
            }
        } else if (value == ConversationHandler::kMsgOver) {
            ++released;
            gaze.ReleaseGaze();  // as a member leaving its conversation behaviour does
        } else if (value == ConversationHandler::kMsgReady) {
            ++readies;
        }
        return 0;
    }

    struct Said {
        int line, section;
    };
    std::vector<Said> said;
    std::vector<VECTOR3D> stands;
    VECTOR3D centre;
    int frames = 2, left = 0, stops = 0, released = 0, readies = 0;
    bool answers = true;
    Object* handler = nullptr;
    GazeSystem gaze;
    Speech speech;
};

class RecordingCamera : public QFLObject, public ConversationCamera {
public:
    explicit RecordingCamera(Object* o) : QFLObject(o) {}
    void EnterConversationMode() override { ++entered; }
    void LeaveConversationMode() override { ++left; }
    Object* GetConversationTrack() override { return track.GetObject(); }
    void SetConversationTrack(Object* object) override { track.SetObject(object); }
    void SetConversationSwing(bool on, float s, const Frame& g) override {
        swinging = on;
        if (on) {
            speed = s;
            goal = g;
            ++swings;
        } else {
            ++cuts;
        }
    }
    ObjectLink track;
    int entered = 0, left = 0, swings = 0, cuts = 0;
    bool swinging = false;
    float speed = 0.0f;
    Frame goal;
};

class ConversationTest : public gametest::GameObjectTest {
protected:
    using Def = ConversationHandlerDef;
    using Line = LineOfDialogDef;

    void SetUp() override {
        GameObjectTest::SetUp();
        g_pLevelObj->Reset();
        g_uiClock = 1000;
        StartClock(&Clock);
        m_fMaxStep = g_GameState.GetMaxTimeStep();
        g_GameState.SetMaxTimeStep(1.0f);
        Step(100);
        m_iPlainRow = Row(StaticObjectDef::kClassId);
    }
    void TearDown() override {
        for (auto& h : m_Handlers)
            if (h) h->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Handlers.clear();
        for (auto& t : m_Talkers) t->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        m_Talkers.clear();
        if (m_pCamera) {
            g_pObjectManager->SetCameraObject(nullptr);
            m_pCamera->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
            m_pCamera.reset();
        }
        g_pLevelObj->Reset();
        g_GameState.SetMaxTimeStep(m_fMaxStep);
        GameObjectTest::TearDown();
        SetMillisecondClock(nullptr);
    }
    static void Step(unsigned int ms) {
        g_uiClock += ms;
        g_GameState.UpdateTime();
    }

    // A member placed as level instance `instance`.
    Talker* Member(int instance, const VECTOR3D& at) {
        Object* o = Make(m_iPlainRow, at);
        m_Talkers.push_back(std::make_unique<Talker>(o));
        o->SetQFLObject(m_Talkers.back().get());
        const int slot = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(slot, instance);
        g_pLevelObj->SetObject(slot, o);
        return m_Talkers.back().get();
    }
    // A line of `sections` sounds, spoken by `speaker` to `listener` (instances, 0 none).
    int LineRow(int sections, int speaker, int listener, std::vector<std::pair<int, int>> camera = {}) {
        std::vector<int> sounds;
        for (int i = 0; i < sections; ++i) sounds.push_back(0x7000 + i);
        camera.push_back({Line::Speaker, speaker});
        camera.push_back({Line::Listener, listener});
        return Row(Line::kClassId, TemplateValues(Line::kClassId, camera, {{Line::DialogSound, sounds}}));
    }
    ConversationHandler* Handler(const std::vector<std::pair<int, int>>& values,
                                 const std::vector<std::pair<int, std::vector<int>>>& lists,
                                 const ObjInitParams* params = nullptr) {
        const int row = Row(Def::kClassId, TemplateValues(Def::kClassId, values, lists));
        Object* o = Make(row);
        m_Handlers.push_back(std::make_unique<ConversationHandler>(o));
        ConversationHandler* h = m_Handlers.back().get();
        o->SetQFLObject(h);
        EXPECT_EQ(h->Initialize(params), 0);
        for (auto& t : m_Talkers) t->handler = o;
        return h;
    }
    RecordingCamera* Camera() {
        Object* o = Make(m_iPlainRow, VECTOR3D(0.0f, 4096.0f, 20480.0f));
        m_pCamera = std::make_unique<RecordingCamera>(o);
        o->SetQFLObject(m_pCamera.get());
        g_pObjectManager->SetCameraObject(o);
        return m_pCamera.get();
    }
    // Frames of the handler's run and detect passes until it stops running (at most `limit`).
    int RunToEnd(ConversationHandler* h, int limit = 2000, unsigned int ms = 33) {
        int frames = 0;
        while (h->IsRunning() && frames < limit) {
            Step(ms);
            h->Run();
            if (h->IsRunning()) h->Detect();
            ++frames;
        }
        return frames;
    }

    int m_iPlainRow = -1;
    float m_fMaxStep = 0.1f;
    std::vector<std::unique_ptr<Talker>> m_Talkers;
    std::vector<std::unique_ptr<ConversationHandler>> m_Handlers;
    std::unique_ptr<RecordingCamera> m_pCamera;
};

}  // namespace convtest
