// The read-only view of a note: Markdown rendered as formatted text with highlighted code
// fences, any other note as one highlighted code listing. Loaded lazily by the Notes tool, so the
// renderer and the grammars stay out of the start-up bundle.

// The highlighter's types also declare its deep import paths used below.
/// <reference types="react-syntax-highlighter" />
import type { CSSProperties } from 'react';
import Markdown, { defaultUrlTransform, type Components } from 'react-markdown';
import SyntaxHighlighter from 'react-syntax-highlighter/dist/esm/prism-light';
import bash from 'react-syntax-highlighter/dist/esm/languages/prism/bash';
import css from 'react-syntax-highlighter/dist/esm/languages/prism/css';
import javascript from 'react-syntax-highlighter/dist/esm/languages/prism/javascript';
import json from 'react-syntax-highlighter/dist/esm/languages/prism/json';
import markdown from 'react-syntax-highlighter/dist/esm/languages/prism/markdown';
import markup from 'react-syntax-highlighter/dist/esm/languages/prism/markup';
import python from 'react-syntax-highlighter/dist/esm/languages/prism/python';
import rust from 'react-syntax-highlighter/dist/esm/languages/prism/rust';
import sql from 'react-syntax-highlighter/dist/esm/languages/prism/sql';
import tsx from 'react-syntax-highlighter/dist/esm/languages/prism/tsx';
import typescript from 'react-syntax-highlighter/dist/esm/languages/prism/typescript';
import yaml from 'react-syntax-highlighter/dist/esm/languages/prism/yaml';
import oneDark from 'react-syntax-highlighter/dist/esm/styles/prism/one-dark';
import oneLight from 'react-syntax-highlighter/dist/esm/styles/prism/one-light';
import './MarkdownPreview.css';

export interface MarkdownPreviewProps {
  content: string;
  /** The note name's part after its last ".", as written. */
  extension: string;
  isMarkdown: boolean;
  isDark: boolean;
  showLineNumbers: boolean;
  wordWrap: boolean;
}

type Grammar = Parameters<typeof SyntaxHighlighter.registerLanguage>[1];

// The highlighted language names and their grammars. Grammars pull in others they build on
// (tsx brings jsx), so highlighting is decided by this table, not by what the highlighter knows:
// every other name, in any other letter case, is shown plain.
const GRAMMARS: ReadonlyArray<readonly [Grammar, readonly string[]]> = [
  [bash, ['bash']],
  [css, ['css']],
  [markup, ['html']],
  [javascript, ['javascript', 'js']],
  [json, ['json']],
  [markdown, ['markdown', 'md']],
  [python, ['python', 'py']],
  [rust, ['rust', 'rs']],
  [sql, ['sql']],
  [tsx, ['tsx']],
  [typescript, ['typescript', 'ts']],
  [yaml, ['yaml', 'yml']],
];

const HIGHLIGHTED = new Set<string>();
for (const [grammar, names] of GRAMMARS) {
  for (const name of names) {
    SyntaxHighlighter.registerLanguage(name, grammar);
    HIGHLIGHTED.add(name);
  }
  // The highlighter registers a grammar under its own names; the table's names must reach it.
  const own = (grammar as { displayName: string; aliases?: string[] }).displayName;
  const extra = names.filter((n) => n !== own);
  if (extra.length > 0) SyntaxHighlighter.alias(own, extra);
}

/** The name the highlighter is given: a highlighted language, or plain text. */
export function highlightLanguage(name: string): string {
  return HIGHLIGHTED.has(name) ? name : 'text';
}

type Palette = Record<string, CSSProperties>;

// Line numbers carry the comment token's classes; without this they would take its faded,
// italic colour instead of the secondary text colour.
function withLineNumbers(base: Palette): Palette {
  const lineNumber: CSSProperties = { color: 'var(--win-text-secondary)', opacity: 1 };
  return {
    ...base,
    linenumber: { ...base.linenumber, ...lineNumber },
    'comment.linenumber': { ...base['comment.linenumber'], ...lineNumber },
    'linenumber.comment': { ...base['linenumber.comment'], ...lineNumber },
  };
}

const LIGHT = withLineNumbers(oneLight);
const DARK = withLineNumbers(oneDark);

// The page's stylesheet names the primary text colour --win-text.
const TEXT: CSSProperties = {
  color: 'var(--win-text-primary, var(--win-text))',
  textShadow: 'none',
};

// The palette's code style fixes white space to `pre`, which would stop long lines wrapping.
function codeStyle(palette: Palette, wordWrap: boolean): CSSProperties {
  return {
    ...palette['code[class*="language-"]'],
    whiteSpace: wordWrap ? 'pre-wrap' : 'pre',
    ...TEXT,
  };
}

const LINE_NUMBER_STYLE: CSSProperties = {
  minWidth: '2em',
  paddingRight: '1em',
  textAlign: 'left',
  color: 'var(--win-text-secondary)',
  opacity: 1,
  userSelect: 'none',
  marginRight: '0.5em',
};

// Lines wrap anywhere, keeping their white space, only with word wrap: a line styled pre-wrap
// would wrap inside an unwrapped listing too, and the switch would do nothing.
const WRAPPED_LINE = { style: { wordBreak: 'break-all', whiteSpace: 'pre-wrap' } as CSSProperties };
const UNWRAPPED_LINE = { style: { whiteSpace: 'pre' } as CSSProperties };

const LANGUAGE_CLASS = /(?:^|\s)language-(\S+)/;

function markdownComponents(palette: Palette, wordWrap: boolean): Components {
  return {
    // An address emptied by the URL rule is left out rather than given as "", which would make
    // the web view fetch the page itself as the image.
    img({ node: _node, src, ...rest }) {
      return <img src={src || undefined} {...rest} />;
    },
    code({ node: _node, className, children, ...rest }) {
      const match = LANGUAGE_CLASS.exec(className ?? '');
      if (!match) {
        return (
          <code className={className} {...rest}>
            {children}
          </code>
        );
      }
      const language = highlightLanguage(match[1]);
      return (
        <SyntaxHighlighter
          className="markdown-preview-block"
          language={language}
          style={palette}
          PreTag="div"
          wrapLines
          wrapLongLines={wordWrap}
          customStyle={{ margin: '1em 0', borderRadius: 8, fontSize: 13, border: 'none', ...TEXT }}
          codeTagProps={{ className: `language-${language}`, style: codeStyle(palette, wordWrap) }}
        >
          {String(children).replace(/\n$/, '')}
        </SyntaxHighlighter>
      );
    },
  };
}

export function MarkdownPreview({
  content,
  extension,
  isMarkdown,
  isDark,
  showLineNumbers,
  wordWrap,
}: MarkdownPreviewProps) {
  const palette = isDark ? DARK : LIGHT;

  if (isMarkdown) {
    return (
      <div className="markdown-preview">
        <Markdown
          urlTransform={defaultUrlTransform}
          components={markdownComponents(palette, wordWrap)}
        >
          {content}
        </Markdown>
      </div>
    );
  }

  const language = highlightLanguage(extension);
  return (
    <div className="markdown-preview-listing">
      <SyntaxHighlighter
        language={language}
        style={palette}
        showLineNumbers={showLineNumbers}
        wrapLines
        wrapLongLines={wordWrap}
        lineProps={wordWrap ? WRAPPED_LINE : UNWRAPPED_LINE}
        lineNumberStyle={LINE_NUMBER_STYLE}
        customStyle={{
          margin: 0,
          padding: 24,
          height: '100%',
          width: '100%',
          borderRadius: 0,
          background: 'transparent',
          fontSize: 14,
          lineHeight: 1.6,
          userSelect: 'text',
          border: 'none',
          whiteSpace: wordWrap ? 'pre-wrap' : 'pre',
          ...TEXT,
        }}
        codeTagProps={{
          className: `language-${language}`,
          style: { ...codeStyle(palette, wordWrap), background: 'transparent' },
        }}
      >
        {content}
      </SyntaxHighlighter>
    </div>
  );
}

export default MarkdownPreview;
