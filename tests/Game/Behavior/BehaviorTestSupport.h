// Behaviour trees over a manager of scripted behaviours: each node logs what happens to it and
// runs what the test gives it for its id (at start, at each update, for reports and messages),
// and every node made and deleted is counted, so that a test sees the order of the cascades and
// any use of a node after its deletion.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/World/GameMessage.h"
#include "Engine/World/QFLObject.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Shared/DataResource.h"

namespace behaviortest {

class Probe;

struct Script {
    std::function<void(Probe&)> start;
    std::function<void(Probe&)> update;
    std::function<int(Probe&, int child, int message)> report;
    std::function<int(Probe&, Param_Message*)> message;
    bool needsTemplate = false;
    bool refuseInit = false;
    int saveResult = 0;  // 0: its children follow in the record
};

// Everything the probes of one test did, in order.
struct Journal {
    std::vector<std::string> events;
    std::set<const Probe*> live;
    int made = 0;
    int deleted = 0;
    int usedAfterDeletion = 0;
    int usedWhileMarked = 0;  // updated, messaged or told a report after being marked
    bool record = true;       // long runs count without keeping the events
    void Add(const std::string& e) {
        if (record) events.push_back(e);
    }
    // The events that start with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

inline std::string Name(int id) { return "B" + std::to_string(id); }

class Probe : public Behavior {
public:
    Probe(int id, BodyResources resources, BehaviorManager* manager, Journal* journal, const Script* script)
        : Behavior(id, resources, manager), m_pJournal(journal), m_pScript(script), m_Name(Name(id)) {
        journal->live.insert(this);
        ++journal->made;
    }
    ~Probe() override {
        m_pJournal->Add("delete " + m_Name);
        m_pJournal->live.erase(this);
        ++m_pJournal->deleted;
    }
    bool HasParams() const override { return m_pScript && m_pScript->needsTemplate; }
    void Start() override {
        Touch("start");
        if (m_pScript && m_pScript->start) m_pScript->start(*this);
    }
    void Start(BehaviorInit*) override { Start(); }
    bool IsValidInit(const BehaviorInit*) const override { return !(m_pScript && m_pScript->refuseInit); }
    void Update() override {
        Touch("update");
        if (m_pScript && m_pScript->update) m_pScript->update(*this);
    }
    int InternalMessage(int child, int message, const BehaviorRetVal*) override {
        Touch("report " + Name(child) + "=" + std::to_string(message));
        return m_pScript && m_pScript->report ? m_pScript->report(*this, child, message) : 0;
    }
    int ProcessMessage(Param_Message* message) override {
        Touch("message");
        return m_pScript && m_pScript->message ? m_pScript->message(*this, message) : 0;
    }
    void End() override { Touch("end"); }
    void PostAdd() override { Touch("postadd"); }
    void Push() override { Touch("push"); }
    void Pop() override { Touch("pop"); }
    void Reset() override { Touch("reset"); }
    int Save(DataResource* r) override {
        r->Write(0x5a000000 | m_iID);
        return m_pScript ? m_pScript->saveResult : 0;
    }
    int Load(Object*, DataResource* r) override {
        int word = 0;
        r->Read(&word);
        Touch("load");
        return m_pScript ? m_pScript->saveResult : 0;
    }
    const char* GetString() const override { return m_Name.c_str(); }

private:
    void Touch(const std::string& what) {
        if (!m_pJournal->live.count(this)) ++m_pJournal->usedAfterDeletion;
        if (IsMarkedForDeletion() && what != "end" && what != "push" && what != "pop") {
            ++m_pJournal->usedWhileMarked;
            m_pJournal->Add("marked " + what + " " + m_Name);
        }
        if (m_pJournal->record) m_pJournal->Add(what + " " + m_Name);
    }

    Journal* m_pJournal;
    const Script* m_pScript;
    std::string m_Name;
};

// Makes probes for ids 0 to 99 except those listed as making nothing. Template index 1000 + id
// stands for a template of the id's behaviour.
class ProbeManager : public BehaviorManager {
public:
    static constexpr int kTemplateBase = 1000;

    explicit ProbeManager(Journal* journal) : m_pJournal(journal) {}
    ~ProbeManager() override {
        ClearBehaviors();
        PurgeDeletedBehaviors();
    }

    Behavior* CreateBehavior(int id, BodyResources resources) override {
        if (id < 0 || id >= 100 || none.count(id)) return nullptr;
        auto it = scripts.find(id);
        return new Probe(id, resources, this, m_pJournal, it == scripts.end() ? nullptr : &it->second);
    }
    int GetBehaviorFromTemplate(int tmpl) const override {
        return tmpl >= kTemplateBase && tmpl < kTemplateBase + 100 ? tmpl - kTemplateBase : -1;
    }
    int GetTemplateFromBehavior(int id, const Behavior*) override {
        auto it = templates.find(id);
        return it == templates.end() ? -1 : it->second;
    }

    std::map<int, Script> scripts;
    std::map<int, int> templates;  // id -> template index
    std::set<int> none;

private:
    Journal* m_pJournal;
};

inline int T(int id) { return ProbeManager::kTemplateBase + id; }

}  // namespace behaviortest
