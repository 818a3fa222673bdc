// Reads the bytes as a model or animation data file (a resource container, as animtool writes
// them) and hands every unit's character (520) and animation chunks (0x501 to 0x505) to the
// engine's readers in file order, then evaluates a little of what loaded: the readers must refuse
// whatever the data cannot carry without reading outside it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Anim/Animation.h"
#include "Engine/Anim/Character.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"
#include "Shared/DataResource.h"

template class RsrcFileBase<FuzzFile>;

namespace {

struct Unit {
    std::map<int, std::vector<uint8_t>> chunks;  // by resource type
};

DataResource Stream(std::map<int, std::vector<uint8_t>>& chunks, int type) {
    auto it = chunks.find(type);
    if (it == chunks.end()) return DataResource(static_cast<ERROR_CODE>(-5));
    return DataResource(eDataResourceRead, type, it->second.data(),
                        static_cast<unsigned int>(it->second.size()), false);
}

void Walk(const Character* c, int node, int depth, int& visited) {
    for (; node != 0 && depth < 300; node = c->GetNode(node).nextSibling) {
        ++visited;
        Walk(c, c->GetNode(node).firstChild, depth + 1, visited);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    fuzz::ConsoleTurn turn;
    FuzzInput::Size() = size;
    std::map<int, Unit> units;
    {
        RsrcFileBase<FuzzFile> c("fuzz");
        if (c.Open() != 0) return 0;
        for (int i = 0; i < c.NumResources() && i < 256; ++i) {
            const int type = c.ResourceType(i);
            if (type != 520 && (type < 0x501 || type > 0x505)) continue;
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            const int bytes = c.ResourceSize(i);
            if (bytes < 0 || bytes > (1 << 20)) {
                c.CloseResource();
                continue;
            }
            std::vector<uint8_t> b(static_cast<size_t>(bytes));
            unsigned int n = static_cast<unsigned int>(bytes);
            if (bytes == 0 || c.ReadData(b.data(), &n) == 0) units[c.ResourceId(i)].chunks[type] = b;
            c.CloseResource();
        }
        c.Close();
    }
    for (auto& [id, unit] : units) {
        const DataUnitID unitId = 0x00130000u | static_cast<uint32_t>(id & 0xFFFF);
        if (unit.chunks.count(520)) {
            // A model record that turns into a character, as the model loader's seam does it.
            alignas(16) static unsigned char record[Model::kRecordBytes];
            Model* m = new (record) Model(unitId, true);
            Character* ch = Character::Transmogrify(m);
            DataResource r = Stream(unit.chunks, 520);
            if (ch->Load_Character(r)) {
                int visited = 0;
                Walk(ch, ch->GetNode(0).firstChild, 0, visited);
                for (int n = 0; n < ch->GetNumNodes(); ++n) ch->GetNodeParent(n);
                for (int l = 0; l < ch->GetNumLODs(); ++l) ch->GetNumMeshes(l);
            }
            ch->~Character();
        }
        if (unit.chunks.count(0x501) || unit.chunks.count(0x502)) {
            auto* a = new Animation(unitId);
            for (int type : {0x501, 0x502, 0x504, 0x505}) {
                DataResource r = Stream(unit.chunks, type);
                static_cast<void>(type == 0x501   ? a->Load_Header(r)
                                  : type == 0x502 ? a->Load_Frames(r)
                                  : type == 0x504 ? a->Load_Transition(r)
                                                  : a->Load_Events(r));
            }
            if (a->IsValid()) {
                NewAnimFrame key;
                for (int n = 0; n < a->GetNumNodes(); ++n) {
                    const NAFI& t = a->GetNAFI(n);
                    if (t.keyCount > 0) a->GetKey(t, t.keyCount - 1, key);
                }
                a->GetTransitionTime(1);
                a->GetAnimationMessageTime(1);
            }
            delete a;
        }
    }
    return 0;
}
