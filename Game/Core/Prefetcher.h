// Prefetcher: asks the data caches ahead of time for what an object template will need (its model
// and, for the classes of its table, the sounds, animations, models, textures and templates named
// by chosen parameters), or locks and unlocks that data in its caches.
#pragma once

class ObjectTemplate;

enum EPrefetchMode : int {
    ePrefetchNormal = 0,
    ePrefetchOther = 1,  // the same lists, kept apart from mode 0 in the done list
    ePrefetchLockMode = 2,
};

// One entry of a prefetch list: a parameter by its running index over the definition's blocks and
// what it names. An entry of kind 0 ends the list, or goes on with the list its first word names.
struct PrefetchParam {
    int iParam;
    int iKind;
};

enum EPrefetchKind : int {
    ePrefetchEnd = 0,
    ePrefetchTemplateModel = 1,
    ePrefetchTemplateFull = 2,
    ePrefetchTemplateListModels = 3,
    ePrefetchTemplateListFull = 4,
    ePrefetchSound = 5,
    ePrefetchFirstSound = 6,
    ePrefetchSounds = 7,
    ePrefetchAnim = 8,
    ePrefetchFirstAnim = 9,
    ePrefetchAnims = 10,
    ePrefetchTexture = 11,
    ePrefetchModel = 12,
    ePrefetchModels = 13,
};

class Prefetcher {
public:
    // 1 when everything was asked for (or the template was done within the last second in this
    // mode), 0 when the template is none or something it names is missing or invalid. In mode 2
    // `unlock` chooses unlocking over locking.
    static int PrefetchTemplate(int index, EPrefetchMode mode, bool unlock);
    static int PrefetchParamList(ObjectTemplate* row, const PrefetchParam* list, EPrefetchMode mode,
                                 bool unlock);
    // The prefetch list of a class in a mode, null when the class has none.
    static const PrefetchParam* FindList(unsigned int classId, EPrefetchMode mode);
    static void Clear();
    static int DoneListCount();
};
