import { useState, type FormEvent } from "react";
import { ErrorBox } from "../components/Banners";
import { ShieldIcon } from "../components/icons";

export interface SetupScreenProps {
  errorText: string;
  /** The installer enrolled this PC: it stays locked until a guardian registers it. */
  lockedPc?: boolean;
  onRegister: (pcName: string, code: string) => void;
}

/** What registration sends: the name trimmed, the code trimmed and in capitals. */
function registrationInput(pcName: string, code: string): { pcName: string; code: string } {
  return { pcName: pcName.trim(), code: code.trim().toUpperCase() };
}

export const LOCKED_SETUP_TEXT = "이 PC는 보호자가 등록해야 사용할 수 있습니다. 보호자에게 등록번호를 입력해 달라고 요청해 주세요.";

export function SetupScreen({ errorText, lockedPc = false, onRegister }: SetupScreenProps) {
  const [pcName, setPcName] = useState("");
  const [code, setCode] = useState("");

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const input = registrationInput(pcName, code);
    onRegister(input.pcName, input.code);
  }

  return (
    <main className="setup-screen">
      <div className="setup-intro">
        <span className="setup-shield" aria-hidden="true">
          <ShieldIcon size={30} />
        </span>
        <h1>이 PC를 연결해요</h1>
        <p>관리자 웹의 PC 관리에서 발급한 등록번호를 입력하면 사용 시간과 체크리스트가 이 PC에 동기화됩니다.</p>
        {lockedPc && <p className="setup-locked">{LOCKED_SETUP_TEXT}</p>}
      </div>
      <form className="setup-form" onSubmit={submit}>
        <ErrorBox text={errorText} />
        <label htmlFor="setup-pc-name">PC 이름</label>
        <input
          id="setup-pc-name"
          name="pcName"
          placeholder="거실-PC"
          required
          value={pcName}
          onChange={(event) => setPcName(event.target.value)}
        />
        <label htmlFor="setup-code">등록번호</label>
        <input
          id="setup-code"
          name="code"
          placeholder="PC-XXXX-XXXX-XXXX"
          required
          autoComplete="off"
          spellCheck={false}
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <button type="submit" className="primary">
          <ShieldIcon size={18} aria-hidden="true" />
          연결하기
        </button>
      </form>
    </main>
  );
}
