// Designer parameters at run time: a template's block of values (one per parameter of its class,
// then the elements of its lists), an instance's block of overrides, and the ParamClass handle that
// holds either. A parameter is read by its running index over the definition's blocks; a list
// parameter's word holds the list start (low 16 bits) and size (high 16 bits) in its block.
#pragma once

struct ObjectDefinition;
class ObjectTemplate;

class TemplateParameters {
public:
    TemplateParameters() = default;
    virtual ~TemplateParameters() { FreeValues(); }
    TemplateParameters(const TemplateParameters&) = delete;
    TemplateParameters& operator=(const TemplateParameters&) = delete;

    virtual int Type() const { return 0; }
    // With element -1 the value of parameter `index`, else element `element` of its list; null when
    // that lies outside the block.
    virtual int* GetPointer(int index, int element);
    // 0, -9 for a list reaching past the values, -16 while this row's resolution is under way or
    // after it failed.
    virtual int Resolve(ObjectTemplate* row, const ObjectDefinition* def);
    virtual void AdjustParamListOffsets(const ObjectDefinition* def, int threshold, int change, int count);

    int NumParams() const { return m_iNumValues; }
    int* GetDataPointer() { return m_piValues; }
    int MemoryUsed() const { return m_iNumValues * 4; }
    // Sizes the values to `count` (contents undefined when the size changes).
    int AddParams(unsigned int count);
    void FreeValues();
    unsigned short ListStart(int index);
    short ListSize(int index);
    // After rows first..first-change-1 are removed: a template index among them becomes -1, one
    // above them moves down.
    void AdjustIndex(int index, int element, int first, int change);

    // A stored value as the program uses it: template id -> row index, layer id -> layer index,
    // 0x00RRGGBB -> PackedColor.
    static void ConvertParameter(unsigned int type, int* value);

protected:
    // Checks a list word against this block; converts its elements. False when it reaches past.
    bool ResolveList(int* word, unsigned int type);

    int m_iNumValues = 0;
    int* m_piValues = nullptr;
};

class InstanceParameters : public TemplateParameters {
public:
    InstanceParameters(int values, int indices);
    ~InstanceParameters() override;

    int Type() const override { return 1; }
    int* GetPointer(int index, int element) override;
    // 0, or -9 for an override naming no parameter of the definition or a list past the values.
    int Resolve(ObjectTemplate* row, const ObjectDefinition* def) override;
    void AdjustParamListOffsets(const ObjectDefinition* def, int threshold, int change, int count) override;

    // The position in the index table that overrides parameter `index`, -1 when none.
    int ConvertIndex(int index) const;
    // Checks overrides that came from a level file or a save: every index names a parameter of the
    // definition and every list lies inside the values. 0 or -9.
    int Validate(const ObjectDefinition* def) const;
    // Into `out` (room for NumParams values): for a saved game (toIds) template rows and layers
    // become ids, or back. 0, or -9 when the overrides do not fit the definition.
    int ConvertInstanceParams(bool toIds, const ObjectDefinition* def, int* out);
    static int ConvertParameterToID(unsigned int type, int value);
    static int ConvertIDToParameter(unsigned int type, int value);

    int NumIndecies() const { return m_iNumIndices; }
    unsigned short* GetIndexPointer() { return m_pusIndices; }
    TemplateParameters* GetTemplateParameters() const { return m_pTemplate; }
    void SetTemplateParameters(TemplateParameters* params) { m_pTemplate = params; }

private:
    TemplateParameters* m_pTemplate = nullptr;
    int m_iNumIndices = 0;
    unsigned short* m_pusIndices = nullptr;
};

// The handle of a parameter block: a template block shared by every object of the template, or an
// instance block of one object's overrides.
class ParamClass {
public:
    ParamClass() = default;
    explicit ParamClass(TemplateParameters* block) : m_pBlock(block) {}
    ParamClass(const ParamClass&) = default;
    ParamClass& operator=(const ParamClass&) = default;

    TemplateParameters* GetBlock() const { return m_pBlock; }
    void SetBlock(TemplateParameters* block) { m_pBlock = block; }
    int* GetPointer(int index, int element) const {
        return m_pBlock ? m_pBlock->GetPointer(index, element) : nullptr;
    }

    // A designer parameter by its index in the definition (Game/GeneratedFiles/Definitions.h
    // names them), or the fallback when the block lacks it; a float is stored as its bits.
    int Int(int index, int fallback) const;
    float Float(int index, float fallback) const;
    // A list parameter's elements and their count; null and 0 when it is empty, absent or reaches
    // past the block.
    int* List(int index, int* count) const;
    // The template row a template parameter names; null for none (-1) or a row not in the database.
    ObjectTemplate* Template(int index) const;

    int Resolve(ObjectTemplate* row, const ObjectDefinition* def) {
        return m_pBlock ? m_pBlock->Resolve(row, def) : 0;
    }
    // A block from the pool for `count` values; 0, or -1 when the handle already holds one.
    int AddTemplateParams(int count);
    void FreeTemplateParams();
    void FreeInstanceParams();
    // Shares the source's block, or makes it this instance block's template.
    void SetParameters(const ParamClass& source);
    // A copy of the source's block: an instance block always, a template block unless skipped.
    void CopyFrom(const ParamClass& source, bool skipTemplate);

private:
    TemplateParameters* m_pBlock = nullptr;
};

// Template blocks in use and free in the pool, for tests and memory reports.
int NumPooledTemplateParams();
int NumFreeTemplateParams();
// Destroys every parameter record of the parameter heap (g_chParams) and frees its chunks and
// lists, once no template holds a block.
void FreeTemplateParamHeap();
