package zephrin.core;

/** A jack that holds any number of jacks of one kind. */
public class MultiJack extends ZephrinComponent
{
}
