// Designer parameters: the blocks of an instance's or a template's parameter values, and the
// ParamClass handle that holds one. Only what the game state and messages need so far: the block
// kind, a value's address by index, copying a handle's block and releasing it.
#pragma once

class ParameterBlock {
public:
    explicit ParameterBlock(int values);
    ParameterBlock(const ParameterBlock& other);
    ParameterBlock& operator=(const ParameterBlock&) = delete;
    virtual ~ParameterBlock();
    virtual int Type() const = 0;  // 1 instance parameters, 0 template parameters

    // The address of the value of the parameter at `index` (element -1: the parameter itself), or
    // null outside the block.
    void* GetPointer(int index, int element);
    int GetNumValues() const { return m_iNumValues; }

protected:
    int m_iNumValues;
    unsigned int* m_puiValues;
};

class InstanceParameters : public ParameterBlock {
public:
    InstanceParameters(int values, int indices);
    InstanceParameters(const InstanceParameters& other);
    ~InstanceParameters() override;
    int Type() const override { return 1; }

private:
    int m_iNumIndices;
    unsigned short* m_pusIndices;
};

class TemplateParameters : public ParameterBlock {
public:
    explicit TemplateParameters(int values) : ParameterBlock(values) {}
    int Type() const override { return 0; }
};

class ParamClass {
public:
    ParamClass() = default;
    explicit ParamClass(ParameterBlock* block) : m_pBlock(block) {}
    ParamClass(const ParamClass&) = delete;
    ParamClass& operator=(const ParamClass&) = delete;

    ParameterBlock* GetBlock() const { return m_pBlock; }
    void SetBlock(ParameterBlock* block) { m_pBlock = block; }

    // Copies the parameters of the given handle into this one.
    void CopyFrom(const ParamClass& source, bool flag);
    void FreeInstanceParams();
    void FreeTemplateParams();

private:
    ParameterBlock* m_pBlock = nullptr;
};
