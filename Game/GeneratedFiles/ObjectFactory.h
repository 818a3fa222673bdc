// ObjectFactory: turns the class id of an object's template into the game-side object of that
// engine object: the shared null object for classes without behaviour, a BehaviorInstance for placed
// behaviours, or an object of the class's own game class. Generated from Source/definitions.txt.
#pragma once

class Object;
class QFLObject;

class ObjectFactory {
public:
    // The new game object, the shared null object, or null for an id outside the table.
    QFLObject* CreateObject(Object* object, unsigned int classId);
    // Bytes of the object CreateObject allocates for the id; 0 when it allocates none.
    int GetObjectSize(unsigned int classId);
};

extern ObjectFactory gofObjectFactory;
