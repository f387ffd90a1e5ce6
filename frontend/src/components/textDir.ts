/**
 * The direction of a field the user types in: its own text's once there is some, so a Hebrew note
 * in the English layout ends with its full stop on the left; the page's while it is empty, so the
 * placeholder reads the way the page does.
 */
export function textDir(value: string | undefined): 'auto' | undefined {
  return value ? 'auto' : undefined;
}
