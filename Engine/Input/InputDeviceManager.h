// InputDeviceManager: numbered commands over the input devices. Game code asks whether a command
// is pressed, how far it is pushed or how often it was tapped this frame; two command maps bind each
// command to inputs of the devices. The manager polls the devices once per frame, keeps a short
// history of their values, lets a reader lock commands away from other readers, and mixes the
// playing vibrations into the controllers' motors. One instance, g_DeviceManager (g_pDeviceManager).
#pragma once

#include <cstdint>

#include "Engine/Input/InputDevice.h"
#include "Engine/Math/VECTOR3D.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

// One binding of a command; tables end with command -1. All bindings of a command stand together.
struct INPUTMAPENTRY {
    int command;
    int device;       // index into the device table; -1 binds nothing
    int input;        // index into that device's input values
    float threshold;  // dead zone of the binding; -1.0 takes the device's when the table is installed
};
static_assert(sizeof(INPUTMAPENTRY) == 16);

enum EInputDevice : int {
    eInputDevicePad1 = 0,
    eInputDevicePad2 = 1,
    eNumInputDevices = 2,
};

// How a value is read from the committed history (newest frame last).
enum EInputCaptureMethod : int {
    eCaptureNewest = 0,
    eCaptureMax = 1,
    eCaptureRecentMax = 2,  // from the newest back, while the values do not fall
    eCaptureMin = 3,
    eCaptureRecentMin = 4,  // from the newest back, while the values do not rise
    eCaptureMean = 5,
};

// Whoever reads commands; its address identifies the owner of command locks.
// The listener that vibrations placed in the world are heard by: the sound system's, handed over
// at start-up (EngineConnectAreas), as the sound system above drives the vibrations of its sounds.
class VibrationListener {
public:
    virtual void GetListenerPosition(VECTOR3D& out) = 0;
    // Axis 0 right, 1 up, 2 forward.
    virtual void GetListenerAxis(int axis, VECTOR3D& out) = 0;
    // Replaces a world point by the vector from the listener to it.
    virtual void GetVectorToListener(VECTOR3D& point) = 0;

protected:
    ~VibrationListener() = default;
};
// The active listener, or null while there is none.
extern VibrationListener* (*g_pfnVibrationListener)();

class InputDeviceUser {
public:
    InputDeviceUser() = default;
    virtual ~InputDeviceUser();
    void UnlockCommand(int command);
};

struct VibrationInfo {
    int iHandle;
    int bLooping;
    float fStartTime;  // game time at which play position 0 was
    float fVolume;
    float fStereo;  // -1 to 1; exactly 1.0 means no balance
    float fFadeIn;
    float fFadeOut;
    float fStopTime;  // game time at which a fading stop began
    DataUnitID waveform;
    VECTOR3D vPosition;  // zero: not placed in the world
    int bFollowVolume;
    int bFollowStereo;
    int bStopping;  // a fading stop began (also when it began at game time 0)
};

class InputDeviceManager {
public:
    static constexpr int kHistoryFrames = 10;
    static constexpr int kLockGrowth = 5;
    static constexpr int kVibrationGrowth = 2;

    struct DeviceEntry {
        InputDevice* pDevice;
        int iState;  // -1 absent, 0 disconnected, 1 being set up, 2 ready
        int iInputCount;
        float* pfPrevious;
        float* pfCommitted;  // kHistoryFrames frames of iInputCount values, oldest first
        float* pfCaptured;
        int iCommitted;
        int iCaptured;
        unsigned int uLastCapture;  // ms
        int bEnabled;
    };

    struct LockRecord {
        const InputDeviceUser* pOwner;
        int iDevice;
        int iInput;
        int bPriority;
    };

    InputDeviceManager();
    virtual ~InputDeviceManager();

    virtual void SetMapTable(INPUTMAPENTRY* table, bool secondary);
    virtual void Enable(bool enable);
    virtual void EnableDevice(EInputDevice device, bool enable);
    virtual int Vibrate_Play(DataUnitID waveform, bool looping, float fadeIn);
    virtual void Vibrate_Stop(int handle, float fadeOut);
    virtual void Vibrate_SetVolume(int handle, float volume);
    virtual void Vibrate_SetStereo(int handle, float stereo);
    virtual void Vibrate_SetPlayPosition(int handle, float position);
    virtual void Vibrate_Set3DPosition(int handle, VECTOR3D position);
    virtual void Vibrate_SetFollowStereo(int handle, bool follow);
    virtual void Vibrate_SetFollowVolume(int handle, bool follow);
    virtual float Vibrate_GetPlayPosition(int handle);
    virtual float Vibrate_GetVolume(int handle);
    virtual float Vibrate_GetStereo(int handle);
    virtual VECTOR3D Vibrate_Get3DPosition(int handle);
    virtual bool Vibrate_GetLooping(int handle);
    virtual void Vibrate_Update();
    virtual void Vibrate_SetMasterVolume(float volume);
    virtual float Vibrate_GetMasterVolume();
    virtual int Vibrate_GetNumPlayingVibrations();
    virtual void Vibrate_StopAll();
    virtual void Vibrate_SetEnable(bool enable);
    virtual void Vibrate_SetEnableVolumeAttenuation(bool enable);
    virtual void Vibrate_SetEnableStereoAttenuation(bool enable);
    virtual float GetAnalogInput(const InputDeviceUser* user, int command, EInputCaptureMethod method);
    virtual bool GetDigitalInput(const InputDeviceUser* user, int command, EInputCaptureMethod method);
    virtual float GetAnalogAxis(const InputDeviceUser* user, int negative, int positive,
                                EInputCaptureMethod method);
    virtual int GetDigitalAxis(const InputDeviceUser* user, int negative, int positive,
                               EInputCaptureMethod method);
    virtual bool IsCommandLocked(const InputDeviceUser* user, int command);
    virtual int GetTapCount(const InputDeviceUser* user, int command, bool pressed);
    virtual bool LockCommand(const InputDeviceUser* user, int command, bool priority);
    virtual void UnlockCommand(const InputDeviceUser* user, int command);

    bool Initialize();
    void Update(bool commit);
    void Terminate();
    bool IsEnabled() const { return m_bEnabled != 0; }
    bool IsInitialized() const { return m_bInitialized != 0; }

    INPUTMAPENTRY* FindMap(int command);
    bool FindLock(const INPUTMAPENTRY* binding, const InputDeviceUser* user, bool own) const;
    float GetInputValue(const INPUTMAPENTRY* binding, EInputCaptureMethod method) const;

    int GetVibIndex(int handle) const;
    VibrationInfo* GetVib(int handle) const;
    float Vibrate_StereoContribution(int channel, const VibrationInfo& vib) const;
    float Vibrate_VolumeContribution(const VibrationInfo& vib) const;
    float Vibrate_FadeContribution(float now, float elapsed, float length, const VibrationInfo& vib) const;

    const DeviceEntry& GetDeviceEntry(int device) const { return s_rgDevices[device]; }
    const DynamicArrayND<LockRecord, kLockGrowth>& GetLocks() const { return m_Locks; }
    INPUTMAPENTRY* GetMapTable(bool secondary) const { return secondary ? m_pSecondaryMap : m_pPrimaryMap; }
    bool IsVibrationEnabled() const { return m_bVibrationDisabled == 0; }

    // Puts another device in a slot of the table (tests); returns the previous one. Only before
    // Initialize or after Terminate.
    static InputDevice* SetDevice(EInputDevice device, InputDevice* replacement);

private:
    static DeviceEntry s_rgDevices[eNumInputDevices];

    bool Usable(const INPUTMAPENTRY* binding, const InputDeviceUser* user) const;
    float GameTimer() const;

    int m_iNextVibHandle;
    DynamicArrayND<VibrationInfo, kVibrationGrowth> m_Vibrations;
    float m_fMasterVolume;
    float m_fVibrationDisabledAt;
    int m_bVibrationDisabled;  // also set when vibration was disabled at game time 0
    int m_bVolumeAttenuation;
    int m_bStereoAttenuation;
    INPUTMAPENTRY* m_pPrimaryMap;
    INPUTMAPENTRY* m_pSecondaryMap;
    DynamicArrayND<LockRecord, kLockGrowth> m_Locks;
    int m_bEnabled;
    int m_bInitialized;
    TLCriticalSection m_Lock;
};

extern InputDeviceManager g_DeviceManager;
extern InputDeviceManager* g_pDeviceManager;
