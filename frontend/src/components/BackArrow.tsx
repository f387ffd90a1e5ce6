import { ArrowLeft } from 'lucide-react';

/** "Back" points against the reading direction: left in English, right in Hebrew (see styles). */
export function BackArrow() {
  return <ArrowLeft className="dir-flip" size={16} aria-hidden="true" />;
}
