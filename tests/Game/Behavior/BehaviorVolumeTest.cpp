// Forty NPCs' trees over ten minutes of frames: behaviours that add and remove children, finish,
// push and pop roots, and handle messages that start nested cascades of their own. No behaviour
// runs once marked or after its deletion, every message is handled exactly once, and the trees
// keep their resource rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Game/Behavior/BehaviorTestSupport.h"
#include "support/Volume.h"

namespace {
namespace behaviorvolumetest_cpp {

using namespace behaviortest;

constexpr int kNpcs = 40;
constexpr int kFrames = testsupport::VolumeTurns(10 * 60 * 30);
constexpr int kIds = 12;

int Roll(int n) { return std::rand() % n; }

// What the resources of the parent's live children leave.
BodyResources Free(const Behavior& parent) {
    BodyResources left = parent.GetResources();
    for (int i = 0; i < parent.NumChildren(); ++i) {
        const Behavior* c = parent.GetChild(i);
        if (!c->IsMarkedForDeletion()) left = left.AndNot(c->GetResources());
    }
    return left;
}

struct World {
    std::vector<std::unique_ptr<Journal>> journals;
    std::vector<std::unique_ptr<ProbeManager>> managers;
    std::vector<int> handled;  // per message number
    int nextMessage = 0;

    void Send(ProbeManager& m) {
        const int number = nextMessage++;
        handled.push_back(0);
        GameMessage message(static_cast<unsigned int>(number), nullptr);
        Param_Message pm{nullptr, &message, sizeof message};
        EXPECT_TRUE(m.ProcessMessage(&pm)) << "the root takes whatever nobody else does";
    }
};

TEST(BehaviorVolume, FortyTreesOverTenMinutesOfFrames) {
    std::srand(62);
    World world;
    for (int n = 0; n < kNpcs; ++n) {
        world.journals.push_back(std::make_unique<Journal>());
        world.journals.back()->record = false;
        world.managers.push_back(std::make_unique<ProbeManager>(world.journals.back().get()));
        ProbeManager& m = *world.managers.back();
        for (int id = 0; id < kIds; ++id) {
            Script& s = m.scripts[id];
            s.update = [&m](Probe& p) {
                const int r = Roll(100);
                if (r < 20) {
                    const BodyResources left = Free(p);
                    if (!left.IsEmpty()) p.AddChildBehavior(1 + Roll(kIds - 1), left, nullptr);
                } else if (r < 26 && p.NumChildren() > 0) {
                    p.RemoveChild(p.GetChild(Roll(p.NumChildren()))->GetID());
                } else if (r < 29) {
                    p.SendToParent(Behavior::kFinished, nullptr);
                } else if (r == 29) {
                    p.ClearChildren();
                }
                (void)m;
            };
            s.report = [](Probe& p, int child, int message) {
                if (message == Behavior::kFinished) p.RemoveChild(child);
                return 1;
            };
        }
        // The roots are ids 0 and 11; every node takes its own share of the messages.
        for (int id = 0; id < kIds; ++id) {
            Script& s = m.scripts[id];
            World* w = &world;
            const bool root = id == 0 || id == 11;
            s.message = [w, &m, root, id](Probe& p, Param_Message* pm) {
                const int number = static_cast<int>(pm->message->GetMsgValue());
                if (!root && (number + id) % 5 != 0) return 0;
                ++w->handled[size_t(number)];
                // Some handlers change the tree and start a cascade of their own.
                if (number % 11 == 0 && p.GetParent()) p.GetParent()->RemoveChild(id);
                if (number % 13 == 0 && w->nextMessage < 1 << 24) w->Send(m);
                return 1;
            };
        }
        m.Initialize(nullptr, T(0), T(0));
    }

    for (int frame = 0; frame < kFrames; ++frame) {
        for (int n = 0; n < kNpcs; ++n) {
            ProbeManager& m = *world.managers[size_t(n)];
            const int r = Roll(1000);
            if (r < 3 && !m.HasRootBeenPushed()) {
                m.PushRootBehavior();
                m.ChangeRootBehaviorFromTemplate(T(11), nullptr, nullptr);
            } else if (r < 6 && m.HasRootBeenPushed()) {
                m.PopRootBehavior();
            }
            m.Update();
            for (int k = Roll(3); k > 0; --k) world.Send(m);
            ASSERT_NE(m.GetRoot(), nullptr);
            ASSERT_TRUE(m.GetRoot()->CascadeTest(nullptr)) << "frame " << frame << " NPC " << n;
            ASSERT_EQ(m.NumPendingDeletions(), 0);
        }
    }
    int made = 0;
    for (const auto& j : world.journals) {
        EXPECT_EQ(j->usedAfterDeletion, 0);
        EXPECT_EQ(j->usedWhileMarked, 0);
        made += j->made;
    }
    for (size_t i = 0; i < world.handled.size(); ++i) ASSERT_EQ(world.handled[i], 1) << "message " << i;
    EXPECT_GT(made, kNpcs * 1000);
    EXPECT_GT(world.nextMessage, kNpcs * kFrames / 2);
    world.managers.clear();
    for (const auto& j : world.journals) EXPECT_EQ(j->made, j->deleted);
}

}  // namespace behaviorvolumetest_cpp
}  // namespace
