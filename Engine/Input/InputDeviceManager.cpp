#include "Engine/Input/InputDeviceManager.h"

#include <cstring>

#include "Engine/Core/EngineClock.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Include/ThreadSafe.h"

InputDeviceManager::DeviceEntry InputDeviceManager::s_rgDevices[eNumInputDevices] = {
    {&g_PS2Pad1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {&g_PS2Pad2, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0},
};

InputDeviceManager g_DeviceManager;
InputDeviceManager* g_pDeviceManager = &g_DeviceManager;
VibrationListener* (*g_pfnVibrationListener)() = nullptr;

// ---- InputDeviceUser ----------------------------------------------------------------------------

InputDeviceUser::~InputDeviceUser() {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, -1);
}

void InputDeviceUser::UnlockCommand(int command) {
    if (g_pDeviceManager) g_pDeviceManager->UnlockCommand(this, command);
}

// ---- Life cycle ---------------------------------------------------------------------------------

InputDeviceManager::InputDeviceManager()
    : m_iNextVibHandle(1),
      m_fMasterVolume(1.0f),
      m_fVibrationDisabledAt(0.0f),
      m_bVibrationDisabled(0),
      m_bVolumeAttenuation(1),
      m_bStereoAttenuation(1),
      m_pPrimaryMap(nullptr),
      m_pSecondaryMap(nullptr),
      m_bEnabled(1),
      m_bInitialized(0) {}

InputDeviceManager::~InputDeviceManager() {
    // Users destroyed after the manager find no manager to release their locks in.
    if (g_pDeviceManager == this) g_pDeviceManager = nullptr;
    m_Locks.Clear();
    m_Vibrations.Clear();
}

InputDevice* InputDeviceManager::SetDevice(EInputDevice device, InputDevice* replacement) {
    InputDevice* previous = s_rgDevices[device].pDevice;
    s_rgDevices[device].pDevice = replacement;
    return previous;
}

bool InputDeviceManager::Initialize() {
    ServiceTrace::Record("InputDeviceManager::Initialize");
    bool any = false;
    for (DeviceEntry& e : s_rgDevices) {
        e.iState = e.pDevice ? e.pDevice->Initialize() : -1;
        if (e.iState == -1) continue;
        any = true;
        e.iInputCount = e.pDevice->GetInputCount();
        size_t frame = static_cast<size_t>(e.iInputCount) * sizeof(float);
        e.pfPrevious = static_cast<float*>(ThreadSafeMalloc(frame));
        e.pfCommitted = static_cast<float*>(ThreadSafeMalloc(frame * kHistoryFrames));
        e.pfCaptured = static_cast<float*>(ThreadSafeMalloc(frame * kHistoryFrames));
        std::memset(e.pfPrevious, 0, frame);
        std::memset(e.pfCommitted, 0, frame * kHistoryFrames);
        std::memset(e.pfCaptured, 0, frame * kHistoryFrames);
        e.bEnabled = 1;
        e.iCommitted = 1;
        e.iCaptured = 0;
    }
    m_bInitialized = 1;
    return any;
}

void InputDeviceManager::Terminate() {
    ServiceTrace::Record("InputDeviceManager::Terminate");
    for (DeviceEntry& e : s_rgDevices) {
        if (e.iState == -1) continue;
        if (e.pDevice) e.pDevice->Terminate();
        e.iState = -1;
        ThreadSafeFree(e.pfPrevious);
        ThreadSafeFree(e.pfCommitted);
        ThreadSafeFree(e.pfCaptured);
        e.pfPrevious = e.pfCommitted = e.pfCaptured = nullptr;
        e.iCommitted = e.iCaptured = 0;
    }
}

void InputDeviceManager::Update(bool commit) {
    ServiceTrace::Record("InputDeviceManager::Update");
    if (!m_bInitialized) return;
    m_Lock.Enter();
    Vibrate_Update();
    for (DeviceEntry& e : s_rgDevices) {
        switch (e.iState) {
            case -1:
                break;
            case 0:
                if (e.pDevice->Reconnect() != 0) e.iState = 1;
                break;
            case 1:
                e.iState = e.pDevice->ReInit();
                break;
            default: {
                unsigned int now = ReadMillisecondClock();
                unsigned int dt = now - e.uLastCapture;
                e.uLastCapture = now;
                e.iState = e.pDevice->Capture(static_cast<float>(dt) * 0.001f, e.iCaptured == 0);
                float* values = e.pDevice->GetInputStates();
                size_t frame = static_cast<size_t>(e.iInputCount) * sizeof(float);
                if (e.iState == 0 || !m_bEnabled || !e.bEnabled) std::memset(values, 0, frame);
                if (e.iCaptured == kHistoryFrames)
                    std::memmove(e.pfCaptured, e.pfCaptured + e.iInputCount, frame * (kHistoryFrames - 1));
                else
                    ++e.iCaptured;
                std::memcpy(e.pfCaptured + (e.iCaptured - 1) * e.iInputCount, values, frame);
                if (commit) {
                    if (e.iCommitted > 0)
                        std::memcpy(e.pfPrevious, e.pfCommitted + (e.iCommitted - 1) * e.iInputCount, frame);
                    std::memcpy(e.pfCommitted, e.pfCaptured, frame * e.iCaptured);
                    e.iCommitted = e.iCaptured;
                    e.iCaptured = 0;
                }
                break;
            }
        }
    }
    m_Lock.Leave();
}

// ---- Maps and enabling --------------------------------------------------------------------------

void InputDeviceManager::SetMapTable(INPUTMAPENTRY* table, bool secondary) {
    INPUTMAPENTRY*& slot = secondary ? m_pSecondaryMap : m_pPrimaryMap;
    if (slot == table) return;
    slot = table;
    for (INPUTMAPENTRY* e = table; e && e->command != -1; ++e) {
        if (e->device < 0 || e->device >= eNumInputDevices || e->threshold != -1.0f) continue;
        InputDevice* device = s_rgDevices[e->device].pDevice;
        if (device) e->threshold = device->GetDeadZone(e->input);
    }
}

void InputDeviceManager::Enable(bool enable) {
    m_bEnabled = enable ? 1 : 0;
    for (DeviceEntry& e : s_rgDevices)
        if (e.pDevice) e.pDevice->NotifyEnabled(enable && e.bEnabled);
}

void InputDeviceManager::EnableDevice(EInputDevice device, bool enable) {
    DeviceEntry& e = s_rgDevices[device];
    e.bEnabled = enable ? 1 : 0;
    if (e.pDevice) e.pDevice->NotifyEnabled(m_bEnabled && enable);
}

INPUTMAPENTRY* InputDeviceManager::FindMap(int command) {
    for (INPUTMAPENTRY* map : {m_pPrimaryMap, m_pSecondaryMap}) {
        if (!map || map->command == -1) continue;
        for (INPUTMAPENTRY* e = map; e->command != -1; ++e)
            if (e->command == command) return e;
    }
    return nullptr;
}

bool InputDeviceManager::FindLock(const INPUTMAPENTRY* binding, const InputDeviceUser* user, bool own) const {
    for (int i = m_Locks.Count() - 1; i >= 0; --i) {
        const LockRecord& r = m_Locks[i];
        if (r.iDevice != binding->device || r.iInput != binding->input) continue;
        if (!own) return r.pOwner != user;
        if (r.pOwner == user) return true;
    }
    return false;
}

// A binding with a device that is not locked against the user.
bool InputDeviceManager::Usable(const INPUTMAPENTRY* binding, const InputDeviceUser* user) const {
    return binding->device >= 0 && binding->device < eNumInputDevices && !FindLock(binding, user, false);
}

// ---- Reading commands ---------------------------------------------------------------------------

float InputDeviceManager::GetInputValue(const INPUTMAPENTRY* binding, EInputCaptureMethod method) const {
    if (!binding || binding->device < 0 || binding->device >= eNumInputDevices) return 0.0f;
    const DeviceEntry& e = s_rgDevices[binding->device];
    int n = e.iCommitted;
    // A device that never initialised holds no frame: it reads as idle, whatever the method.
    if (n <= 0 || !e.pfCommitted || binding->input < 0 || binding->input >= e.iInputCount) return 0.0f;
    auto at = [&](int frame) { return e.pfCommitted[frame * e.iInputCount + binding->input]; };
    float value = 0.0f;
    switch (method) {
        case eCaptureNewest:
            value = at(n - 1);
            break;
        case eCaptureMax:
            for (int i = 0; i < n; ++i)
                if (at(i) > value) value = at(i);
            break;
        case eCaptureRecentMax:
            for (int i = n - 1; i >= 0 && at(i) >= value; --i) value = at(i);
            break;
        case eCaptureMin:
            value = 1000.0f;
            for (int i = 0; i < n; ++i)
                if (at(i) < value) value = at(i);
            break;
        case eCaptureRecentMin:
            value = 1000.0f;
            for (int i = n - 1; i >= 0 && at(i) <= value; --i) value = at(i);
            break;
        case eCaptureMean:
            for (int i = 0; i < n; ++i) value += at(i);
            value /= static_cast<float>(n);
            break;
    }
    return value;
}

float InputDeviceManager::GetAnalogInput(const InputDeviceUser* user, int command,
                                         EInputCaptureMethod method) {
    INPUTMAPENTRY* first = FindMap(command);
    if (!first) return 0.0f;
    float result = 0.0f;
    for (INPUTMAPENTRY* b = first; b->command == command; ++b) {
        if (!Usable(b, user)) continue;
        float v = GetInputValue(b, method);
        float t = b->threshold;
        float a = v <= t ? 0.0f : (v - t) / (1.0f - t);
        if (a > result) result = a;
    }
    return result;
}

bool InputDeviceManager::GetDigitalInput(const InputDeviceUser* user, int command,
                                         EInputCaptureMethod method) {
    return GetAnalogInput(user, command, method) > 0.0f;
}

float InputDeviceManager::GetAnalogAxis(const InputDeviceUser* user, int negative, int positive,
                                        EInputCaptureMethod method) {
    float n = GetAnalogInput(user, negative, method);
    float p = GetAnalogInput(user, positive, method);
    return p - n;
}

int InputDeviceManager::GetDigitalAxis(const InputDeviceUser* user, int negative, int positive,
                                       EInputCaptureMethod method) {
    bool n = GetDigitalInput(user, negative, method);
    bool p = GetDigitalInput(user, positive, method);
    if (n == p) return 0;
    return n ? -1 : 1;
}

bool InputDeviceManager::IsCommandLocked(const InputDeviceUser* user, int command) {
    INPUTMAPENTRY* first = FindMap(command);
    if (!first) return false;
    for (INPUTMAPENTRY* b = first; b->command == command; ++b)
        if (Usable(b, user)) return false;
    return true;
}

int InputDeviceManager::GetTapCount(const InputDeviceUser* user, int command, bool pressed) {
    INPUTMAPENTRY* first = FindMap(command);
    if (!first) return 0;
    int count = 0;
    for (INPUTMAPENTRY* b = first; b->command == command; ++b) {
        if (!Usable(b, user)) continue;
        const DeviceEntry& e = s_rgDevices[b->device];
        if (!e.pfCommitted || !e.pfPrevious || b->input < 0 || b->input >= e.iInputCount) continue;
        float t = b->threshold;
        bool state = e.pfPrevious[b->input] > t;
        for (int i = 0; i < e.iCommitted; ++i) {
            bool s = e.pfCommitted[i * e.iInputCount + b->input] > t;
            if (s == pressed && s != state) ++count;
            state = s;
        }
    }
    return count;
}

// ---- Locks --------------------------------------------------------------------------------------

bool InputDeviceManager::LockCommand(const InputDeviceUser* user, int command, bool priority) {
    if (command == -1) {
        bool any = false;
        for (INPUTMAPENTRY* map : {m_pPrimaryMap, m_pSecondaryMap})
            for (INPUTMAPENTRY* e = map; e && e->command != -1; ++e)
                if (LockCommand(user, e->command, priority)) any = true;
        return any;
    }
    INPUTMAPENTRY* first = FindMap(command);
    if (!first) return false;
    bool locked = false;
    for (INPUTMAPENTRY* b = first; b->command == command; ++b) {
        if (b->device < 0 || b->device >= eNumInputDevices || FindLock(b, user, true)) continue;
        LockRecord record{user, b->device, b->input, priority ? 1 : 0};
        if (priority) {
            m_Locks.Add(record);
        } else {
            // Directly after the last record of priority 0, ahead of every priority record.
            int at = 0;
            while (at < m_Locks.Count() && !m_Locks[at].bPriority) ++at;
            m_Locks.Add(record);
            for (int i = m_Locks.Count() - 1; i > at; --i) m_Locks[i] = m_Locks[i - 1];
            m_Locks[at] = record;
        }
        locked = true;
    }
    return locked;
}

void InputDeviceManager::UnlockCommand(const InputDeviceUser* user, int command) {
    if (command == -1) {
        for (int i = m_Locks.Count() - 1; i >= 0; --i)
            if (m_Locks[i].pOwner == user) m_Locks.Remove(i);
        return;
    }
    INPUTMAPENTRY* first = FindMap(command);
    if (!first) return;
    for (INPUTMAPENTRY* b = first; b->command == command; ++b) {
        if (b->device < 0 || b->device >= eNumInputDevices) continue;
        for (int i = m_Locks.Count() - 1; i >= 0; --i) {
            const LockRecord& r = m_Locks[i];
            if (r.pOwner == user && r.iDevice == b->device && r.iInput == b->input) m_Locks.Remove(i);
        }
    }
}
