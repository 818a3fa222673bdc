// Character morpher: turns a character into another in front of the player. Made as a child of
// the character, it carries the other character's model, fades in over the first half of the
// morph while the source fades out over the second, blends the vertices the two models' morph
// kinds name, and at the end hands the source its model and motion and goes.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Model;

// A kind of morph: which vertices of a model correspond to the other model's, found by the
// model's name.
class CharMorphArray {
public:
    CharMorphArray(const int* table, int count);
    virtual ~CharMorphArray() = default;
    virtual const char* GetModelName() const = 0;

    const int* GetTable() const { return m_pTable; }
    int GetCount() const { return m_iCount; }

    // The first listed kind whose model name occurs in the text (or is the kind's own); -1 when
    // none is.
    static int FindInList(const char* name);
    static int FindInList(const CharMorphArray* kind);
    static CharMorphArray* GetArrayFromList(int i);
    static int GetListCount() { return s_daArrayList.Count(); }

protected:
    // Lists the kind unless one of its name is listed; called by the most derived constructor,
    // once the name can be asked.
    void Register();

private:
    const int* m_pTable;
    int m_iCount;

    static DynamicArray<CharMorphArray*, 4> s_daArrayList;
};

class RageModeMorph : public CharMorphArray {
public:
    RageModeMorph();
    const char* GetModelName() const override { return "RageMode"; }
};

class Halvex2Morph : public CharMorphArray {
public:
    Halvex2Morph();
    const char* GetModelName() const override { return "Halvex2"; }
};

class CharacterMorpher : public QFLObject {
public:
    using Def = CharacterMorpherDef;
    enum Style { kLinear = 0, kSineSpline = 1 };
    static constexpr int kChildOfCharacter = 7;

    explicit CharacterMorpher(Object* object);
    ~CharacterMorpher() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    // The time into the morph and the source: a morph loaded mid-way goes on and ends as it would
    // have, giving the source its shadow back.
    int Save(DataResource* r) override;
    int Load(DataResource* r) override;

    float GetMorphTime() const { return m_fMorphTime; }
    Object* GetSource() { return m_olSource.GetObject(); }
    // The morph's fraction at a time into it: linear, or eased at both ends.
    static float Fraction(float time, float duration, int style);

private:
    // The source takes the morph's model and motion, gets its shadow and opacity back, and the
    // morpher goes.
    void Finish(Object* source, Model* morphModel);
    // Gives the source its shadow and opacity back and destroys the morpher.
    void End(Object* source);

    float m_fMorphTime = 0.0f;
    ObjectLink m_olSource;
};
