#include "Engine/World/Parameters.h"

#include <cstring>

ParameterBlock::ParameterBlock(int values)
    : m_iNumValues(values > 0 ? values : 0),
      m_puiValues(new unsigned int[static_cast<unsigned>(m_iNumValues) + 1]()) {}

ParameterBlock::ParameterBlock(const ParameterBlock& other)
    : m_iNumValues(other.m_iNumValues),
      m_puiValues(new unsigned int[static_cast<unsigned>(m_iNumValues) + 1]()) {
    std::memcpy(m_puiValues, other.m_puiValues, sizeof(unsigned int) * static_cast<unsigned>(m_iNumValues));
}

ParameterBlock::~ParameterBlock() { delete[] m_puiValues; }

void* ParameterBlock::GetPointer(int index, int) {
    if (index < 0 || index >= m_iNumValues) return nullptr;
    return &m_puiValues[index];
}

InstanceParameters::InstanceParameters(int values, int indices)
    : ParameterBlock(values),
      m_iNumIndices(indices > 0 ? indices : 0),
      m_pusIndices(new unsigned short[static_cast<unsigned>(m_iNumIndices) + 1]()) {}

InstanceParameters::InstanceParameters(const InstanceParameters& other)
    : ParameterBlock(other),
      m_iNumIndices(other.m_iNumIndices),
      m_pusIndices(new unsigned short[static_cast<unsigned>(m_iNumIndices) + 1]()) {
    std::memcpy(m_pusIndices, other.m_pusIndices,
                sizeof(unsigned short) * static_cast<unsigned>(m_iNumIndices));
}

InstanceParameters::~InstanceParameters() { delete[] m_pusIndices; }

void ParamClass::CopyFrom(const ParamClass& source, bool) {
    ParameterBlock* from = source.m_pBlock;
    if (!from) return;
    if (from->Type() == 1)
        m_pBlock = new InstanceParameters(*static_cast<InstanceParameters*>(from));
    else
        m_pBlock = new TemplateParameters(*static_cast<TemplateParameters*>(from));
}

void ParamClass::FreeInstanceParams() {
    delete m_pBlock;
    m_pBlock = nullptr;
}

void ParamClass::FreeTemplateParams() {
    delete m_pBlock;
    m_pBlock = nullptr;
}
