// Two- and three-bone reaches of a bent chain of five nodes (bones of 204.8 units; the anim
// suites' chain, loaded as the game loads a character, hosted by GoogleTest) against Orocos KDL's
// position solver (Levenberg-Marquardt, position only) on a chain of the same bones and pose, each
// joint a ball of three revolute axes. 500 reachable goals a chain, the same for both.
//
// Ours: the actor's frame with the solve (the solve with its node matrices) less the same frame
// without one, so that the figure is the solve's own; KDL: CartToJnt from the pose to the goal,
// then its forward kinematics for the end. The outputs compared: the end on the goal, the bones'
// lengths kept. The ratio is printed only when both reached every goal.
#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_lma.hpp>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/Stats.h"
#include "Engine/Anim/AnimTestSupport.h"

namespace {
namespace ik_benchmark_cpp {

using benchstats::ThreadSeconds;

using namespace animtest;

constexpr int kGoals = 500;
constexpr float kReached = 0.05f;  // units from the goal

float Rand(float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); }

class IkBenchmark : public AnimFixture {
protected:
    // One chain: the nodes from `top` to node 4.
    void Reach(Actor* a, int top) {
        const int bones = 4 - top;
        ASSERT_TRUE(a->AnimateCharacter(true));
        std::vector<VECTOR3D> pose;
        for (int n = top; n <= 4; ++n) pose.push_back(Pos(a, n));
        // The same bones for KDL: from the top node, each bone as the pose lays it.
        KDL::Chain chain;
        for (int b = 0; b < bones; ++b) {
            const VECTOR3D d = pose[size_t(b + 1)] - pose[size_t(b)];
            chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotZ)));
            chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotY)));
            chain.addSegment(
                KDL::Segment(KDL::Joint(KDL::Joint::RotX), KDL::Frame(KDL::Vector(d.x, d.y, d.z))));
        }
        Eigen::Matrix<double, 6, 1> weights;
        weights << 1, 1, 1, 0, 0, 0;  // the position alone
        KDL::ChainIkSolverPos_LMA ik(chain, weights, 1e-5, 500);
        KDL::ChainFkSolverPos_recursive fk(chain);
        const KDL::JntArray rest(chain.getNrOfJoints());

        // Goals about the top node, out to nine tenths of the chain's reach.
        std::srand(unsigned(17 + top));
        std::vector<VECTOR3D> goals;
        const float reach = float(bones) * kBentChainBone;
        for (int g = 0; g < kGoals; ++g) {
            VECTOR3D dir(Rand(-1, 1), Rand(-1, 1), Rand(-1, 1));
            if (dir.Mag() < 0.1f) dir = VECTOR3D(0, 1, 0);
            dir.Normalize();
            goals.push_back(pose[0] + dir * (reach * Rand(0.3f, 0.9f)));
        }

        double ours = 0, plain = 0, kdl = 0;
        int oursReached = 0, kdlReached = 0;
        float oursWorst = 0, kdlWorst = 0, bonesWorst = 0;
        for (const VECTOR3D& goal : goals) {
            double t0 = ThreadSeconds();
            ASSERT_TRUE(a->AnimateCharacter(true));
            plain += ThreadSeconds() - t0;
            t0 = ThreadSeconds();
            const int end = a->SolveTo(0.0f, At(goal), top, top + 1, top + 2 <= 4 ? top + 2 : -1,
                                       top + 3 <= 4 ? top + 3 : -1);
            ASSERT_TRUE(a->AnimateCharacter(true));
            ours += ThreadSeconds() - t0;
            ASSERT_EQ(end, 4);
            const float miss = (Pos(a, 4) - goal).Mag();
            oursWorst = std::max(oursWorst, miss);
            oursReached += miss < kReached;
            for (int n = top + 1; n <= 4; ++n)
                bonesWorst =
                    std::max(bonesWorst, std::fabs((Pos(a, n) - Pos(a, n - 1)).Mag() - kBentChainBone));
            a->ResetAllSolves();

            const VECTOR3D local = goal - pose[0];
            KDL::JntArray q(chain.getNrOfJoints());
            KDL::Frame reached;
            t0 = ThreadSeconds();
            ik.CartToJnt(rest, KDL::Frame(KDL::Vector(local.x, local.y, local.z)), q);
            fk.JntToCart(q, reached);
            kdl += ThreadSeconds() - t0;
            const float kdlMiss = float((reached.p - KDL::Vector(local.x, local.y, local.z)).Norm());
            kdlWorst = std::max(kdlWorst, kdlMiss);
            kdlReached += kdlMiss < kReached;
        }
        ASSERT_TRUE(a->AnimateCharacter(true));
        const double solve = std::max(0.0, ours - plain);
        std::printf("%d-bone reaches, %d goals:\n", bones, kGoals);
        std::printf(
            "  ours: %.2f us a solve (a frame %.2f us with it, %.2f us without); %d reached, the worst "
            "%.4f units off; bones kept within %.4f units\n",
            1e6 * solve / kGoals, 1e6 * ours / kGoals, 1e6 * plain / kGoals, oursReached, double(oursWorst),
            double(bonesWorst));
        std::printf("  KDL (LMA, position only): %.2f us a solve; %d reached, the worst %.4f units off\n",
                    1e6 * kdl / kGoals, kdlReached, double(kdlWorst));
        if (oursReached == kGoals && kdlReached == kGoals && bonesWorst < kReached)
            std::printf("  ratio (ours / KDL, time of a solve): %.3f\n", solve / kdl);
        else
            std::printf("  no ratio: not every goal was reached by both\n");
    }
};

TEST_F(IkBenchmark, TwoAndThreeBoneReachesAgainstKdl) {
    WriteBentChain();
    Actor* a = MakeActor(1);
    ASSERT_NO_FATAL_FAILURE(Reach(a, 2));
    ASSERT_NO_FATAL_FAILURE(Reach(a, 1));
}

}  // namespace ik_benchmark_cpp
}  // namespace
