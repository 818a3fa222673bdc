// ConversationHandler ("Conversation Handler"): runs one conversation. Its members gather in a
// circle and lines of dialog are spoken one after another by a speaker to a listener, with their
// cameras and gazes. Five states (introduction, quest incomplete, complete, complete without the
// introduction, final) each have their lines and play mode; designer messages move it between
// them, and the end of a conversation advances the state and sends the state's message. It runs
// only while a conversation does, and only one conversation runs in the whole game.
#pragma once

#include "Engine/Core/RandomStream.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

enum EConversationState : int {
    eConvIntroduction = 0,
    eConvIncomplete = 1,
    eConvComplete = 2,
    eConvCompleteWithoutIntro = 3,
    eConvFinal = 4,
};

// The call to a member: where to stand and the centre of the circle to look at.
struct ConversationCall : GameMessage {
    float stand[3];
    float centre[3];
};
static_assert(sizeof(ConversationCall) == 36, "a member's call is 36 bytes");

class ConversationHandler : public QFLObject {
public:
    using Def = ConversationHandlerDef;
    using LineDef = LineOfDialogDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr int kNumStates = 5;
    // A state's lines are drawn at random through a 32-bit mask of the lines drawn.
    static constexpr int kMaxLines = 32;
    // The creation record of a handler an NPC spawns: its first word is the line it prefetched.
    static constexpr int kParamType = 12;
    static constexpr unsigned int kMsgReport = 8257;
    static constexpr unsigned int kMsgOver = 8258;
    static constexpr unsigned int kMsgReady = 8259;
    static constexpr int kCmdSkipLine = 1073;
    static constexpr int kCmdEndConversation = 1074;
    static constexpr float kMusicAttenuation = 0.5f;
    static constexpr float kMusicFadeTime = 0.5f;
    static constexpr float kDefaultSwingSpeed = 0.3f;
    static constexpr float kGazeHeightPercent = 80.0f;
    static constexpr unsigned int kPlayerClass = PlayerDef::kClassId;

    explicit ConversationHandler(Object* object);
    ~ConversationHandler() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    // 1 when started (also when it ended at once), 0 while another conversation runs.
    int Start(Object* initiator, Object* target);
    // The line a conversation would open with, its animation and first sound prefetched; -1 when
    // none or while a conversation runs. Without a handler, its template index is read.
    static int PrefetchFirstLine(const ConversationHandler* handler, int handlerTemplate, int line);
    static bool IsConversing() { return ms_fConversing != 0; }
    // "+traceconversations": a line for each line of dialog played and each conversation's end.
    static bool s_bTrace;
    bool QuestCompleted() const { return m_eState == eConvComplete || m_eState == eConvCompleteWithoutIntro; }
    int GetCurrentDialogTemplate() const { return m_iCurrentLine; }

    int HandleMessageIntroductory(Param_Message* m);
    int HandleMessageIncomplete(Param_Message* m);
    int HandleMessageComplete(Param_Message* m);
    int HandleMessageFinal(Param_Message* m);
    int HandleMessageReady(Param_Message* m);

    // State a test and the developer displays read.
    EConversationState GetState() const { return m_eState; }
    int GetNextLine() const { return m_iNextLine; }
    int GetCurrentLine() const { return m_iCurrentLine; }
    int GetCurrentSection() const { return m_iCurrentSection; }
    int GetSectionCount() const { return m_iSectionCount; }
    int GetMembersReady() const { return m_iMembersReady; }
    unsigned int GetUsedLines() const { return m_dwUsedLines; }
    float GetArrivalTimer() const { return m_rArrivalTimer; }
    bool TakesControl() const { return m_bTakesControl != 0; }
    bool IsCameraTaken() const { return m_bCameraTaken != 0; }
    bool IsRunning() const { return m_bRunning; }
    int GetCameraLine() const { return m_iCameraLine; }
    int GetCameraPosition() const { return m_iCameraPosition; }
    float GetSwingSpeed() const { return m_rCameraSwingSpeed; }
    float GetSavedMusicAttenuation() const { return m_rSavedMusicAttenuation; }
    Object* GetSpeaker() { return m_olSpeaker.GetObject(); }
    Object* GetListener() { return m_olListener.GetObject(); }
    Object* GetHiddenMember() { return m_olHiddenMember.GetObject(); }
    Object* GetInitiator() { return m_olInitiator.GetObject(); }
    const Frame& GetCameraGoal() const { return m_frCameraGoal; }
    const InputDeviceUser* GetInputUser() const { return &m_InputUser; }
    int NumberOfLinesInState(int state) const;
    int LookupTemplate(int index) const;
    void SetState(EConversationState state);
    int GenNextRandom();
    bool IsCameraSame(int a, int b) const;

private:
    void SkipDialogLine();
    void PlayCurrentDialog();
    bool HasCurrentDialogFinished();
    void SetSpeakerAndListener();
    void Done();
    void ExitConversationMode();
    void TellMembersToReport();
    void Prefetch();
    static int GetJawChannel(const Object* object);
    int GetDialogParam(int state) const;
    int GetPlayModeForState(int state) const;
    int GetMessageParam(int state) const;
    bool MoreDialogsLeft() const;
    bool IsSequential(int state) const;
    // The state's lines, cut to the mask's width.
    int* Lines(int state, int* count) const;
    int NumMembers() const;
    Object* Member(int i) const;
    void Release(Object* from, Object* to);

    // Cameras and gazes (ConversationHandlerCamera.cpp).
    void InitCamera();
    void RevertCamera();
    void SetCamera(int line, Object* listener, const VECTOR3D& listenerHead, Object* speaker,
                   const VECTOR3D& speakerHead);
    void AlterGazes();
    void AlterGaze(Object* member);

    static const MessageMap s_msgmap[];
    static int ms_fConversing;

    InputDeviceUser m_InputUser;
    int m_bCameraTaken = 0;
    ObjectLink m_olPrevCameraTarget;
    float m_rSavedMusicAttenuation = 0.0f;
    Frame m_frCameraGoal;
    EConversationState m_eState = eConvIntroduction;
    int m_iSectionCount = 0;
    int m_iCurrentSection = 0;
    int m_iCurrentLine = 0;
    int m_iCameraLine = -1;
    int m_iNextLine = -1;
    int m_iMembersReady = 0;
    ObjectLink m_olTarget;
    ObjectLink m_olInitiator;
    ObjectLink m_olSpeaker;
    ObjectLink m_olListener;
    ObjectLink m_olHiddenMember;
    float m_rSideViewMultiplier = 0.0f;
    float m_rArrivalTimer = 0.0f;
    float m_rCameraSwingSpeed = 0.0f;
    unsigned int m_dwUsedLines = 0;
    // The handler's own line draws, seeded from its instance id and saved last: another
    // object's draws never change which line comes next.
    RandomStream m_Random;
    int m_bRandomLinePlayed = 0;
    int m_bTakesControl = 0;
    int m_iCameraPosition = 0;
    SimpleFrame m_frSavedCamera;
    // This handler runs the game's one conversation: the static flag alone cannot tell a load
    // which handler was running.
    bool m_bRunning = false;
};
