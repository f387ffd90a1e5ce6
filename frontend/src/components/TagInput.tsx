import { useState, type KeyboardEvent } from 'react';
import { X } from 'lucide-react';
import { addTag, removeTag, splitTags } from './tags';
import { textDir } from './textDir';
import { fill } from '../i18n/t';

interface Props {
  value: string;
  onChange: (value: string) => void;
  listId?: string;
  placeholder?: string;
  hint?: string;
  id?: string;
  /** The field's name for assistive technology; the chips' box is not a label. */
  label?: string;
  /** The name of a chip's remove button, with "{tag}" for the chip. */
  removeLabel: string;
}

export function TagInput({ value, onChange, listId, placeholder, hint, id, label, removeLabel }: Props) {
  const [text, setText] = useState('');
  const tags = splitTags(value);

  const commit = (typed: string) => {
    const next = addTag(value, typed);
    if (next !== null) onChange(next);
    setText('');
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' || e.key === ',') {
      e.preventDefault();
      commit(text);
    } else if (e.key === 'Backspace' && text === '' && tags.length > 0) {
      e.preventDefault();
      onChange(removeTag(value, tags.length - 1));
    }
  };

  // A pick from the data list arrives as a change whose input type is not typing.
  const onInput = (v: string, picked: boolean) => {
    if (picked && v.trim() !== '') commit(v);
    else setText(v);
  };

  return (
    <div className="tag-input">
      <div className="tag-box">
        {tags.map((tag, i) => (
          <span className="chip" key={`${tag}-${i}`}>
            <bdi>{tag}</bdi>
            <button type="button" aria-label={fill(removeLabel, { tag })} onClick={() => onChange(removeTag(value, i))}>
              <X size={12} />
            </button>
          </span>
        ))}
        <input
          id={id}
          aria-label={label}
          dir={textDir(text)}
          value={text}
          list={listId}
          placeholder={placeholder}
          onChange={(e) => {
            const native = e.nativeEvent as InputEvent;
            onInput(e.target.value, !native.inputType || native.inputType === 'insertReplacementText');
          }}
          onKeyDown={onKeyDown}
          onBlur={() => {
            if (text.trim() !== '') commit(text);
          }}
        />
      </div>
      {hint ? <div className="hint">{hint}</div> : null}
    </div>
  );
}
