#pragma once

#include "widgets/WidgetNativeFrame.h"

/** The setter natives of the shapes that change one field and repaint: the value is copied on
    the calling thread and stored on the message thread (at once there, else by a closure). */
template <typename W, typename T>
void setShapeField (JNIEnv* env, jobject object, T W::* field, T value)
{
    WidgetNativeFrame::applyOrPost<W> (env, object, [field, value] (W& shape)
    {
        shape.*field = value;
        shape.repaint();
    });
}
